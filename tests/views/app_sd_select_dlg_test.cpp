// The security-domain profile popup over a test owner: only CM and GPSD rows in record order,
// selection by text, picks reported as a signal, Enter and double-click hide it, and offering a
// choice refills the rows before selecting the field's AID.
#include "views_fixture.h"

#include "views/app_sd_select_dlg.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

using views::AppInstanceRecord;
using views::CAppSDSelectDlg;

// Popup rows 0, 1 and 2 come from records 0, 2 and 4. A row number that a test expects is
// therefore an index into the filtered list, not into this vector.
std::vector<AppInstanceRecord> Records()
{
    // The popup shows these strings in another order: the fourth goes to column 0, the second to
    // 1, the third to 2, the first to 3, the fifth to 4 and the seventh to 5.
    return {
        {"1.1", "CM", "Issuer", "A000000003000000", "A000000003000000", "", "card manager"},
        {"1.2", "GPApp", "Wallet", "A0000000620301", "A000000003000000", "", "an applet"},
        {"1.3", "GPSD", "Bank SD", "A0000001510001", "A000000003000000", "", "first domain"},
        {"1.4", "OtherApp", "Other", "A0000000620302", "", "", ""},
        {"1.5", "GPSD", "Shop SD", "A0000001510002", "A0000001510001", "", "second domain"},
    };
}

// The field and the popup are created as children of m_owner, so Qt deletes them with it and the
// raw pointers need no delete.
class AppSdSelectTest : public ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        m_owner.resize(1100, 500); // room for the popup beside the field
        m_field = new QLineEdit(&m_owner);
        m_field->setGeometry(20, 40, 200, 24);
        m_popup = new CAppSDSelectDlg(&m_owner);
        // A child widget counts as visible only while its parent is shown, so the isVisible()
        // checks need the owner on screen first.
        m_owner.show();
    }
    QStringList Column(int column) const
    {
        QStringList cells;
        for (int i = 0; i < m_popup->List()->topLevelItemCount(); ++i)
            cells << m_popup->List()->topLevelItem(i)->text(column);
        return cells;
    }
    // Gives -1 when no row is current, which keeps "nothing selected" apart from row 0.
    int CurrentRow() const
    {
        QTreeWidgetItem *item = m_popup->List()->currentItem();
        return item ? m_popup->List()->indexOfTopLevelItem(item) : -1;
    }
    // An item view takes mouse events on its viewport, so the clicks are sent there and not to the
    // list itself.
    QWidget *Viewport() const { return m_popup->List()->viewport(); }

    QWidget m_owner;
    QLineEdit *m_field = nullptr;
    CAppSDSelectDlg *m_popup = nullptr;
    // The popup is handed the address of this vector, so a record added later shows up at its next
    // fill without another SetRecords.
    std::vector<AppInstanceRecord> m_records = Records();
};

TEST_F(AppSdSelectTest, ShowsOnlyCardManagerAndSecurityDomainRowsInRecordOrder)
{
    m_popup->FillList();
    EXPECT_EQ(m_popup->List()->topLevelItemCount(), 0); // no records handed over yet
    m_popup->SetRecords(&m_records);
    m_popup->FillList();
    EXPECT_EQ(Column(0), (QStringList{"A000000003000000", "A0000001510001", "A0000001510002"}));
    EXPECT_EQ(Column(1), (QStringList{"CM", "GPSD", "GPSD"}));
    // Row 2 is record 4, whose cells all differ from each other, so two swapped columns would fail
    // here.
    const QTreeWidgetItem *row = m_popup->List()->topLevelItem(2);
    EXPECT_EQ(row->text(2), QStringLiteral("Shop SD"));
    EXPECT_EQ(row->text(3), QStringLiteral("1.5"));
    EXPECT_EQ(row->text(4), QStringLiteral("A0000001510001"));
    EXPECT_EQ(row->text(5), QStringLiteral("second domain"));
    EXPECT_EQ(m_popup->List()->headerItem()->text(5), QStringLiteral("Description"));
}

TEST_F(AppSdSelectTest, SelectionByTextFallsBackToTheFirstRow)
{
    m_popup->SelectItemByText(QStringLiteral("A0000001510002")); // no rows: nothing happens
    EXPECT_EQ(CurrentRow(), -1);
    m_popup->SetRecords(&m_records);
    m_popup->FillList();
    m_popup->SelectItemByText(QStringLiteral("A0000001510002"));
    EXPECT_EQ(CurrentRow(), 2);
    // Row 2 is current at this point, so ending on row 0 shows that a failed match moves the
    // selection instead of leaving it.
    m_popup->SelectItemByText(QStringLiteral("a0000001510002")); // case counts
    EXPECT_EQ(CurrentRow(), 0);
}

TEST_F(AppSdSelectTest, ClickWithoutSelectionReportsMinusOne)
{
    m_popup->SetRecords(&m_records);
    m_popup->OfferChoice(m_field, {});
    // The spy is created after the offer, so only signals caused by the click are counted.
    QSignalSpy picks(m_popup, &CAppSDSelectDlg::rowPicked);
    // Five pixels above the bottom edge lies below the three rows, so the click hits no item.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(10, Viewport()->height() - 5));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), -1);
    EXPECT_TRUE(m_popup->ChosenText().isEmpty());
    EXPECT_TRUE(m_popup->isVisible());
}

TEST_F(AppSdSelectTest, ClickOnARowReportsItAndKeepsThePopupOpen)
{
    m_popup->SetRecords(&m_records);
    m_popup->OfferChoice(m_field, {});
    QSignalSpy picks(m_popup, &CAppSDSelectDlg::rowPicked);
    // visualItemRect() answers in viewport coordinates, the same ones the click below uses, so no
    // mapping is needed.
    const QRect second = m_popup->List()->visualItemRect(m_popup->List()->topLevelItem(1));
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 1);
    EXPECT_EQ(m_popup->ChosenText(), QStringLiteral("A0000001510001"));
    EXPECT_TRUE(m_popup->isVisible());
}

TEST_F(AppSdSelectTest, EnterReportsTheRowAndHidesThePopup)
{
    m_popup->SetRecords(&m_records);
    // Starting on row 1 makes the Down key land on row 2, a move that reports a pick but leaves
    // the popup open.
    m_popup->OfferChoice(m_field, QStringLiteral("A0000001510001"));
    QSignalSpy picks(m_popup, &CAppSDSelectDlg::rowPicked);
    m_popup->List()->setFocus();
    QTest::keyClick(m_popup->List(), Qt::Key_Down);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(m_popup->isVisible());
    QTest::keyClick(m_popup->List(), Qt::Key_Return);
    // Return reports row 2 a second time although the row has not changed, so two signals are
    // expected in total.
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks.at(1).at(0).toInt(), 2);
    EXPECT_EQ(m_popup->ChosenText(), QStringLiteral("A0000001510002"));
    EXPECT_FALSE(m_popup->isVisible());
}

TEST_F(AppSdSelectTest, OfferingAChoiceRefillsThenKeepsTheFieldsSelectionBesideTheField)
{
    m_popup->SetRecords(&m_records);
    // This first fill leaves three rows in the list, which makes it out of date once the record
    // below is added.
    m_popup->FillList();
    // The records change between two offers; the new rows are shown and the AID stays chosen.
    m_records.push_back({"1.6", "GPSD", "Late SD", "A0000001510003", "", "", ""});
    // This AID exists only in the added record. Selecting before refilling would find no match and
    // fall back to row 0 instead of row 3.
    m_popup->OfferChoice(m_field, QStringLiteral("A0000001510003"));
    EXPECT_EQ(m_popup->List()->topLevelItemCount(), 4);
    EXPECT_EQ(CurrentRow(), 3);
    EXPECT_TRUE(m_popup->isVisible());
    EXPECT_EQ(m_popup->parentWidget(), &m_owner);
    // QRect::right() is x + width - 1, here 20 + 200 - 1 = 219. Adding 1 puts the popup at (220,
    // 40), touching the field's right edge.
    EXPECT_EQ(m_popup->pos(), QPoint(m_field->geometry().right() + 1, m_field->y()));
}

} // namespace
