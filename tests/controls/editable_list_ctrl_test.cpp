// The editable list: checked rows and their texts, row colours by item data, click-to-toggle and
// the in-place editor.
#include "controls/custom_edit.h"
#include "controls/editable_list_ctrl.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Four rows of two columns: "row0".."row3" and "row0 b".."row3 b".
void Fill(CEditAbleListCtrl &list)
{
    // Both columns go in before the rows, so the loop can write to column 1 of each row it has
    // just added.
    list.InsertColumn(0, QStringLiteral("Name"), 120);
    list.InsertColumn(1, QStringLiteral("Value"), 120);
    for (int row = 0; row < 4; ++row) {
        list.InsertItem(row, QStringLiteral("row%1").arg(row));
        list.SetItemText(row, 1, QStringLiteral("row%1 b").arg(row));
    }
}

// One row of the table: a mode, a query to GetCheckedItemText, and the count and text expected
// while rows 1 and 3 are checked.
struct CheckedCase
{
    const char *name;
    bool checkBoxMode;
    // Zero-based position among the checked rows, not a row number. With rows 1 and 3 checked, n =
    // 1 means row 3 and n = 2 is past the end.
    int n;
    int column;
    int count;
    const char *text;
};

class CheckedRowsTest : public ::testing::TestWithParam<CheckedCase>
{
};

TEST_P(CheckedRowsTest, CountsAndTextsOfRowsOneAndThree)
{
    const CheckedCase &c = GetParam();
    CEditAbleListCtrl list;
    // With the mode off, the two SetCheck calls below must leave the count at 0.
    list.SetCheckBoxMode(c.checkBoxMode);
    Fill(list);
    list.SetCheck(1, true);
    list.SetCheck(3, true);
    EXPECT_EQ(list.GetCheckedCount(), c.count);
    // QString compares null and empty as equal, so the cases expecting "" accept either.
    EXPECT_EQ(list.GetCheckedItemText(c.n, c.column), QString::fromLatin1(c.text));
}

// Valid columns are 0 and 1, so 2 and -1 sit just outside each end. The names become part of the
// test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Table, CheckedRowsTest,
                         ::testing::Values(CheckedCase{"ModeOff", false, 0, 0, 0, ""},
                                           CheckedCase{"FirstChecked", true, 0, 0, 2, "row1"},
                                           CheckedCase{"SecondCheckedSecondColumn", true, 1, 1, 2,
                                                       "row3 b"},
                                           CheckedCase{"PastTheLast", true, 2, 0, 2, ""},
                                           CheckedCase{"ColumnPastTheHeader", true, 0, 2, 2, ""},
                                           CheckedCase{"NegativeColumn", true, 0, -1, 2, ""}),
                         [](const auto &p) { return std::string(p.param.name); });

class ListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_list.resize(400, 200);
        Fill(m_list);
        m_list.show();
        // Clicks are aimed at laid-out rows, so the window has to be up first. A failed assertion
        // here in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }
    // Gives a point in viewport coordinates, which is why the tests send their clicks to
    // viewport(). Column 0 shifts left by a quarter of its width and any other value shifts right
    // by a full one: with 120 pixels, -30 or +120.
    QPoint CellCentre(int row, int column) const
    {
        return m_list.visualItemRect(m_list.topLevelItem(row)).center() +
               QPoint(column == 0 ? -m_list.columnWidth(0) / 4 : m_list.columnWidth(0), 0);
    }

    CEditAbleListCtrl m_list;
};

TEST_F(ListTest, CheckingByTheBoxTurnsTheRowGrey)
{
    m_list.SetCheckBoxMode(true);
    const QRect box = m_list.CheckBoxRect(2);
    // The centre of an empty rectangle would be no real target, so the test stops here.
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(m_list.GetCheck(2));
    EXPECT_EQ(m_list.GetItemData(2), CEditAbleListCtrl::kCheckedData);
    EXPECT_EQ(m_list.RowBackgroundColour(2), QColor(0x83, 0x8B, 0x83));
    EXPECT_EQ(m_list.RowTextColour(2), QColor(Qt::white));
}

TEST_F(ListTest, ARowSetToOneStaysRedUntilItIsChecked)
{
    m_list.SetCheckBoxMode(true);
    // Row 0 gets its data directly, without being checked. Checking row 1 next shows that one
    // row's check leaves another row's colour alone.
    m_list.SetItemData(0, 1);
    m_list.SetCheck(1, true);
    EXPECT_EQ(m_list.RowBackgroundColour(0), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(m_list.RowTextColour(0), QColor(Qt::white));
    m_list.SetCheck(0, true);
    // Checking replaces the 1 with 3, and unchecking then gives 0. The earlier 1 is not restored,
    // so the row ends white instead of red.
    EXPECT_EQ(m_list.GetItemData(0), 3);
    m_list.SetCheck(0, false);
    EXPECT_EQ(m_list.GetItemData(0), 0);
    EXPECT_EQ(m_list.RowBackgroundColour(0), QColor(Qt::white));
    EXPECT_EQ(m_list.RowTextColour(0), QColor(Qt::black));
}

TEST_F(ListTest, AClickTogglesTheRowAndTellsTheParentOnce)
{
    m_list.SetControlId(1040);
    m_list.SetCheckBoxMode(true);
    m_list.SetClickToggleCheck(true);
    // The signal's first argument is the control id set above.
    QSignalSpy clicks(&m_list, &CEditAbleListCtrl::listClicked);
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1040);
    EXPECT_TRUE(m_list.GetCheck(1));
    EXPECT_TRUE(m_list.topLevelItem(1)->isSelected());
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    // The spy is not cleared between clicks, so 2 means one signal for each. Selection follows the
    // check both ways.
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(m_list.GetCheck(1));
    EXPECT_FALSE(m_list.topLevelItem(1)->isSelected());
}

TEST_F(ListTest, WithoutToggleAClickOnlyTellsTheParent)
{
    // SetClickToggleCheck is not called, so this also pins down that toggling is off by default.
    m_list.SetCheckBoxMode(true);
    QSignalSpy clicks(&m_list, &CEditAbleListCtrl::listClicked);
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(m_list.GetCheck(1));
}

TEST_F(ListTest, DoubleClickOpensTheEditorOnACellButNotBelowTheLastRow)
{
    // The editor is created before it is made read-only and before its pointer is fetched.
    m_list.CreateInPlaceEdit();
    m_list.SetEditReadOnly();
    CCustomEdit *editor = m_list.InPlaceEdit();
    ASSERT_NE(editor, nullptr);
    const QPoint below(10, m_list.visualItemRect(m_list.topLevelItem(3)).bottom() + 20);
    // The miss comes first, while the editor is still hidden; after a hit, a visible editor would
    // prove nothing.
    QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, {}, below);
    EXPECT_FALSE(editor->isVisible());
    QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, {}, CellCentre(2, 1));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("row2 b"));
    // Read-only holds back the user's typing only: the list has still loaded the cell's text.
    EXPECT_TRUE(editor->isReadOnly());
}

TEST(CustomEdit, HidesWhenItLosesTheFocus)
{
    CCustomEdit edit;
    edit.show();
    // The event is sent by hand, so the result does not depend on the window system granting or
    // moving the focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_FALSE(edit.isVisible());
}

} // namespace
