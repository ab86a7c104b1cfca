#include "views/app_sd_select_dlg.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace views {

namespace {

constexpr int kAidColumn = 0;
// Rows below the chosen one that are scrolled into view with it.
constexpr int kVisibleAhead = 13;

} // namespace

CAppSDSelectDlg::CAppSDSelectDlg(QWidget *owner) : QFrame(owner)
{
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    resize(790, 390);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->header()->setSectionsClickable(false);
    m_list->setStyleSheet(QStringLiteral("QTreeWidget::item { border: 1px solid #d0d0d0; }"));
    const std::pair<const char *, int> columns[] = {{"Aid", 220},    {"Type", 50},
                                                    {"Name", 100},   {"OID", 120},
                                                    {"SD Aid", 120}, {"Description", 150}};
    QStringList headings;
    for (const auto &[heading, width] : columns)
        headings << QString::fromLatin1(heading);
    m_list->setHeaderLabels(headings);
    for (int i = 0; i < headings.size(); ++i) {
        m_list->setColumnWidth(i, columns[i].second);
        m_list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
    layout->addWidget(m_list);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    hide();
}

void CAppSDSelectDlg::FillList()
{
    m_list->clear();
    if (!m_records)
        return;
    for (const AppInstanceRecord &r : *m_records) {
        if (r.type != "CM" && r.type != "GPSD")
            continue;
        auto *item = new QTreeWidgetItem(
            QStringList{QString::fromStdString(r.aid), QString::fromStdString(r.type),
                        QString::fromStdString(r.name), QString::fromStdString(r.oid),
                        QString::fromStdString(r.sdAid), QString::fromStdString(r.description)});
        for (int i = 0; i < m_list->columnCount(); ++i)
            item->setTextAlignment(i, Qt::AlignCenter);
        m_list->addTopLevelItem(item);
    }
}

void CAppSDSelectDlg::SelectItemByText(const QString &text)
{
    const int count = m_list->topLevelItemCount();
    if (count == 0)
        return;
    int row = 0;
    for (int i = 0; i < count; ++i) {
        if (m_list->topLevelItem(i)->text(kAidColumn) == text) {
            row = i;
            break;
        }
    }
    m_list->setCurrentItem(m_list->topLevelItem(row));
    m_list->scrollToItem(m_list->topLevelItem(std::min(row + kVisibleAhead, count - 1)));
}

void CAppSDSelectDlg::TakeSelection()
{
    QTreeWidgetItem *item = m_list->currentItem();
    const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
    m_chosen = item ? item->text(kAidColumn) : QString();
    emit rowPicked(row);
}

void CAppSDSelectDlg::OfferChoice(QWidget *field, const QString &aid)
{
    FillList();
    if (!aid.isEmpty())
        SelectItemByText(aid);
    PlaceBeside(field);
    show();
    raise();
}

void CAppSDSelectDlg::PlaceBeside(QWidget *field)
{
    QWidget *owner = parentWidget();
    if (!field || !owner)
        return;
    move(field->mapTo(owner, QPoint(field->width(), 0)));
}

bool CAppSDSelectDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            // After the list has moved its selection to the clicked row.
            TakeSelection();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            TakeSelection();
            hide();
        }
    } else if (watched == m_list && event->type() == QEvent::KeyRelease) {
        TakeSelection();
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            hide();
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace views
