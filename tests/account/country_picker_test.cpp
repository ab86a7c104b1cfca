// The country and area picker: the rows over the table, a choice reported with its row, keys and
// double clicks, and the preselection by numeric code.
#include "account_dialog_fixture.h"

#include "app/account/country_area_select_dlg.h"
#include "util/country.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

class CountryPicker : public AccountDialogTest
{
};

TEST_F(CountryPicker, RowsFollowTheTableWithTheShortNameStandingInForAMissingFullName)
{
    CCountryAreaSelectDlg picker;
    QTableWidget *list = picker.List();
    // Rows count from 0, so the last one is 243, the row used for Zimbabwe here and in the
    // SelectByCode test.
    ASSERT_EQ(list->rowCount(), 244);
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("Short Name"));
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Full Name"));
    struct Case
    {
        int row;
        const char *shortName, *fullName;
    };
    // AlandIslands has no full name, so both columns show the short one and no cell is left blank.
    for (const Case &c : {Case{0, "Afghanistan", "the Islamic Republic of Afghanistan"},
                          Case{1, "AlandIslands", "AlandIslands"},
                          Case{243, "Zimbabwe", "the Republic of Zimbabwe"}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(list->item(c.row, 0)->text(), QString::fromUtf8(c.shortName));
        EXPECT_EQ(list->item(c.row, 1)->text(), QString::fromUtf8(c.fullName));
    }
    // Nothing is preselected until SelectByCode or the user picks a row.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_TRUE(picker.windowFlags().testFlag(Qt::Popup));
}

TEST_F(CountryPicker, AClickReportsTheRowAndKeepsThePopupADoubleClickHidesIt)
{
    QWidget owner;
    owner.show();
    CCountryAreaSelectDlg picker(&owner);
    QSignalSpy spy(&picker, &CCountryAreaSelectDlg::countrySelected);
    picker.ShowBeside(&owner);
    QTableWidget *list = picker.List();
    // The click goes to a position, not to an item, so row 0 has to be in view before its
    // rectangle is taken.
    list->scrollToTop();
    const QRect cell = list->visualItemRect(list->item(0, 0));
    // Sent to the viewport because visualItemRect gives viewport coordinates, and that is the
    // widget that receives an item view's mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(picker.SelectedShortName(), QStringLiteral("Afghanistan"));
    EXPECT_EQ(picker.SelectedFullName(), QStringLiteral("the Islamic Republic of Afghanistan"));
    EXPECT_EQ(picker.SelectedCode(), QStringLiteral("004"));
    EXPECT_FALSE(picker.isHidden());

    // A double click: the click that begins it, then the second press.
    const QRect second = list->visualItemRect(list->item(1, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    // Looks at the last report and not at the count, since both the click and the double click may
    // report row 1.
    EXPECT_EQ(spy.last().at(0).toInt(), 1);
    EXPECT_EQ(picker.SelectedFullName(), QStringLiteral("AlandIslands"));
    EXPECT_EQ(picker.SelectedCode(), QStringLiteral("248"));
    EXPECT_TRUE(picker.isHidden());
}

TEST_F(CountryPicker, DownReportsEachRowReachedAndEnterReportsTheCurrentOneAndCloses)
{
    QWidget owner;
    owner.show();
    CCountryAreaSelectDlg picker(&owner);
    QSignalSpy spy(&picker, &CCountryAreaSelectDlg::countrySelected);
    picker.ShowBeside(&owner);
    // Puts the current row at 0 without a report: the spy is already listening, yet the expected
    // rows begin with 1.
    picker.SelectByCode(QStringLiteral("004"));
    QTableWidget *list = picker.List();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    std::vector<int> rows;
    for (const QList<QVariant> &args : spy)
        rows.push_back(args.at(0).toInt());
    // Three Downs from row 0 report 1, 2 and 3; Enter then reports row 3 once more, hence the
    // repeated last value.
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(picker.SelectedShortName(), QStringLiteral("Algeria"));
    EXPECT_TRUE(picker.isHidden());
}

TEST_F(CountryPicker, SelectByCodeSelectsTheCodesRowOrNothing)
{
    CCountryAreaSelectDlg picker;
    // A fixed size and a shown window give the list a real viewport, which the scroll checks at
    // the end measure against.
    picker.resize(500, 412);
    picker.show();
    QTableWidget *list = picker.List();
    struct Case
    {
        const char *code;
        int row; // -1: nothing selected
    };
    // Misses follow hits on purpose: "999" after "156" must clear row 44, not leave it selected.
    // "04" misses because codes are compared as text, not as numbers.
    for (const Case &c : {Case{"156", 44}, Case{"999", -1}, Case{"004", 0}, Case{"", -1},
                          Case{"716", 243}, Case{"04", -1}}) {
        SCOPED_TRACE(c.code);
        picker.SelectByCode(QString::fromUtf8(c.code));
        const QList<QTableWidgetItem *> selected = list->selectedItems();
        if (c.row < 0) {
            EXPECT_TRUE(selected.isEmpty());
            continue;
        }
        // Selection covers the whole row, so one match gives two items, one for each column.
        ASSERT_EQ(selected.size(), 2);
        EXPECT_EQ(selected.front()->row(), c.row);
        EXPECT_EQ(list->currentRow(), c.row);
    }
    // The last row: scrolled as far as the list goes, the row in view.
    picker.SelectByCode(QStringLiteral("716"));
    // No rows follow the last one, so it cannot be brought to the top; the list stops at its
    // scroll limit.
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(list->item(243, 0))));
    // A row in the middle stands near the top, with the rows after it in view.
    picker.SelectByCode(QStringLiteral("156"));
    const QRect found = list->visualItemRect(list->item(44, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(found));
    // Being in view is not enough: a row scrolled in at the bottom edge would pass the check above
    // but fail this one.
    EXPECT_LT(found.top(), list->viewport()->height() / 2);
}

} // namespace
