/*
 * Changing m_strText has no visible effect until OnShowText copies it into the label, which
 * resizeEvent keeps one pixel in from the pane's left and top edges.
 */
#include "controls/bottom_row_col_show_dlg.h"

#include "controls/pane_font.h"

#include <QLabel>

CBottomRowColShowDlg::CBottomRowColShowDlg(QWidget *parent) : QWidget(parent)
{
    m_text = new QLabel(this);
    m_text->setObjectName(QString::number(kTextId));
    m_text->setFont(controls::PaneFont(14, QFont::Normal));
}

void CBottomRowColShowDlg::OnShowText()
{
    m_text->setText(m_strText);
}

QString CBottomRowColShowDlg::ShownText() const
{
    return m_text->text();
}

void CBottomRowColShowDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect r = rect();
    m_text->setGeometry(r.left() + 1, r.top() + 1, r.width() - 1, r.height() - 1);
    m_text->repaint();
}
