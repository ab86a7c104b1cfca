/*
 * Fills a two-column list from the country table once, and turns a click or a released key into
 * the selected names, the code and a signal. Row numbers hold it together: row n of the list is
 * record n of the table, so both TakeSelection and the receivers of countrySelected look the
 * record up by row. The list must therefore not be sorted, and no rows may be inserted or removed.
 * SelectByCode only moves the current row; the selected names and code change in TakeSelection
 * alone.
 */
#include "app/account/country_area_select_dlg.h"

#include "util/country.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

CCountryAreaSelectDlg::CCountryAreaSelectDlg(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("CountryAreaSelect"));
    setFrameShape(QFrame::Box);
    m_list = new QTableWidget(CountryAreaCount(), 2, this);
    m_list->setHorizontalHeaderLabels({QStringLiteral("Short Name"), QStringLiteral("Full Name")});
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_list->horizontalHeader()->setSectionsClickable(false);
    // Moving a column changes only how it is displayed: logical column 0 stays the short name,
    // which item(row, 0) relies on.
    m_list->horizontalHeader()->setSectionsMovable(true);
    m_list->setColumnWidth(0, 185);
    m_list->setColumnWidth(1, 290);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    for (int row = 0; row < CountryAreaCount(); ++row) {
        const CountryAreaRecord *r = GetCountryAreaRecord(row);
        const QString shortName = QString::fromUtf8(r->shortName);
        const QString fullName = *r->fullName ? QString::fromUtf8(r->fullName) : shortName;
        m_list->setItem(row, 0, new QTableWidgetItem(shortName));
        m_list->setItem(row, 1, new QTableWidgetItem(fullName));
    }
    // Moving through the list with the arrow keys sends no cellClicked; the filter is what reports
    // those rows.
    m_list->installEventFilter(this);
    connect(m_list, &QTableWidget::cellClicked, this, [this] { TakeSelection(); });
    // The first click of a double click already sends cellClicked, so countrySelected comes at
    // least twice and its receivers have to accept the same row again.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] {
        TakeSelection();
        hide();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    resize(500, 412);
}

void CCountryAreaSelectDlg::SelectByCode(const QString &code)
{
    // The lookup fills both buffers, but only the row it returns is used here.
    char shortName[200] = {};
    char fullName[200] = {};
    const int row = LookupCountryByCode(code.toUtf8().constData(), shortName, fullName);
    if (row < 0) {
        m_list->clearSelection();
        // Clearing the selection alone would leave the current row, which is what TakeSelection
        // reads.
        m_list->setCurrentCell(-1, -1);
        return;
    }
    m_list->setCurrentCell(row, 0);
    m_list->selectRow(row);
    // The row far below first, then the found row: it ends up near the top where the list allows.
    const int ahead = std::min(row + kScrollAhead, m_list->rowCount() - 1);
    // ahead stops at the last row, so item() is asked only for rows that exist: of 244 rows, row
    // 100 gives 113, and row 240 gives 243 instead of 253. EnsureVisible scrolls no further than
    // needed, so the second call moves the list only if the found row is out of view after the
    // first.
    m_list->scrollToItem(m_list->item(ahead, 0), QAbstractItemView::EnsureVisible);
    m_list->scrollToItem(m_list->item(row, 0), QAbstractItemView::EnsureVisible);
}

void CCountryAreaSelectDlg::ShowBeside(QWidget *label)
{
    QPoint at = label->mapToGlobal(label->rect().topRight());
    // Kept on the label's screen, so every row can be reached.
    if (const QScreen *screen = label->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a
        // popup 500 wide gets at most x = 1920 - 500 = 1420. The outer max wins, so a popup larger
        // than the area keeps its left and top edges in view.
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - height())));
    }
    move(at);
    show();
    // With the focus in the list, keys work at once and reach the event filter.
    m_list->setFocus();
}

// Without a current row it changes nothing and sends nothing. The members are set before the
// signal, so a connected slot can already read them.
void CCountryAreaSelectDlg::TakeSelection()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_list->rowCount())
        return;
    m_strShortName = m_list->item(row, 0)->text();
    m_strFullName = m_list->item(row, 1)->text();
    m_strCode = QString::fromUtf8(GetCountryAreaRecord(row)->numericCode);
    emit countrySelected(row);
}

// Acts on the release, when the list has already handled the press and moved its current row. The
// key does not matter for the report, so one that moves nothing reports the same row again. Enter
// hides the popup only after the row is taken, and the event still goes on to the list.
bool CCountryAreaSelectDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        TakeSelection();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            hide();
    }
    return QFrame::eventFilter(watched, event);
}
