// The icon combo and list boxes, the most-recently-used combo and the account combo.
#include "controls/combo_box_xi.h"
#include "controls/dorn_com_box.h"
#include "controls/list_box_xi.h"
#include "controls/mru_combo_box.h"
#include "platform/profile/app_profile.h"

#include <QAbstractItemView>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads the image of rows 0 to count - 1 in row order, so that one vector comparison covers a
// whole box. It is a template because the combo and the list box need to share nothing but
// GetItemImage.
template <typename Box> std::vector<int> Images(const Box &box, int count)
{
    std::vector<int> images;
    for (int i = 0; i < count; ++i)
        images.push_back(box.GetItemImage(i));
    return images;
}

// Qt's own addItem makes a row without an image record, while AddItem stores one with the row.
// Both kinds must be able to stand in the same box.
TEST(ComboBoxXI, AnItemWithoutARecordOrAnInvalidIndexHasImageMinusOne)
{
    CComboBoxXI combo;
    combo.addItem(QStringLiteral("plain"));
    // AddItem returns the index of the new row, here 1 because the plain row already has index 0.
    EXPECT_EQ(combo.AddItem(QStringLiteral("reader"), 3), 1);
    EXPECT_EQ(combo.GetItemImage(0), -1);
    EXPECT_EQ(combo.GetItemImage(1), 3);
    // The box holds rows 0 and 1, so 2 is the first index past the end and -1 the last one before
    // the start.
    EXPECT_EQ(combo.GetItemImage(2), -1);
    EXPECT_EQ(combo.GetItemImage(-1), -1);
}

// The rows carry the images 5, 4, 3, 2. Deleting row 2 takes image 3 away, and the last row moves
// up from 3 to 2 with both its image and its text.
TEST(ComboBoxXI, DeletingRowTwoOfFourKeepsTheOtherImages)
{
    CComboBoxXI combo;
    for (int image : {5, 4, 3, 2})
        combo.AddItem(QStringLiteral("r%1").arg(image), image);
    combo.DeleteItem(2);
    EXPECT_EQ(Images(combo, combo.count()), (std::vector<int>{5, 4, 2}));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("r2"));
    combo.ResetContent();
    EXPECT_EQ(combo.count(), 0);
}

TEST(ComboBoxXI, TheOpenListShowsTheAskedRows)
{
    CComboBoxXI combo;
    combo.SetDroppedItemCount(20);
    EXPECT_EQ(combo.DroppedItemCount(), 20);
}

TEST(ListBoxXI, DeletingARowKeepsTheOtherImages)
{
    // The list gets a pointer to this image list, so the images are declared first and are
    // destroyed after the list.
    CImageList images(QSize(24, 24));
    CListBoxXI list;
    list.SetImageList(&images);
    EXPECT_EQ(list.iconSize(), QSize(24, 24));
    for (int image : {0, 1, 2, 3})
        list.AddItem(QStringLiteral("r%1").arg(image), image);
    // The plain row comes last and has no image. Its -1 in the expected vector shows that the
    // deletion shifted no neighbour's image onto it.
    list.addItem(QStringLiteral("plain"));
    list.DeleteItem(1);
    EXPECT_EQ(Images(list, list.count()), (std::vector<int>{0, 2, 3, -1}));
}

// The tests share one profile section. SetUp removes it with all its keys, so that texts saved by
// one test cannot turn up in the next.
class MruComboTest : public ::testing::Test
{
protected:
    static constexpr const char *kSection = "cmbTest MRU";
    void SetUp() override { profile::Open()->remove(QString::fromLatin1(kSection)); }
    // ASSERT_TRUE needs a function that returns void. When it fails it leaves only Configure, and
    // the calling test still runs on.
    static void Configure(CMRUComboBox &combo)
    {
        combo.SetMRURegKey(QString::fromLatin1(kSection));
        ASSERT_TRUE(combo.SetMRUValueFormat(QStringLiteral("File #%d")));
        combo.SetAutoRefresh(true);
        combo.SetAutoSave(true);
    }
    // Collects the rows the control shows, as opposed to Entries(), the list the combo keeps.
    // Comparing the two shows whether the rows have followed the list.
    static QStringList Items(const CMRUComboBox &combo)
    {
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        return items;
    }
};

// "ALPHA" matches "alpha" without regard to case, so the old entry goes and the new spelling takes
// the top. Three calls leave two entries.
TEST_F(MruComboTest, ARepeatedTextIsKeptOnceAtTheTopInItsNewestSpelling)
{
    CMRUComboBox combo;
    Configure(combo);
    combo.AddToMRU(QStringLiteral("alpha"));
    combo.AddToMRU(QStringLiteral("beta"));
    combo.AddToMRU(QStringLiteral("ALPHA"));
    EXPECT_EQ(combo.Entries(), (QStringList{QStringLiteral("ALPHA"), QStringLiteral("beta")}));
    EXPECT_EQ(Items(combo), combo.Entries());
}

TEST_F(MruComboTest, AnEleventhTextPushesOutTheOldest)
{
    CMRUComboBox combo;
    Configure(combo);
    for (int i = 1; i <= 11; ++i)
        combo.AddToMRU(QStringLiteral("text %1").arg(i));
    const QStringList entries = combo.Entries();
    // This has to be an assertion that stops the test, because first() and last() must not be
    // called on an empty list.
    ASSERT_EQ(entries.size(), CMRUComboBox::kDefaultMaxEntries);
    EXPECT_EQ(entries.first(), QStringLiteral("text 11"));
    EXPECT_EQ(entries.last(), QStringLiteral("text 2"));
}

// The refused format must not replace the good one before it, so entry 3 is still named "File #3".
TEST_F(MruComboTest, AFormatWithoutThePlaceholderIsIgnored)
{
    CMRUComboBox combo;
    EXPECT_TRUE(combo.SetMRUValueFormat(QStringLiteral("File #%d")));
    EXPECT_FALSE(combo.SetMRUValueFormat(QStringLiteral("File #")));
    EXPECT_EQ(combo.ValueName(3), QStringLiteral("File #3"));
}

TEST_F(MruComboTest, WithoutASectionNothingIsAddedOrSaved)
{
    CMRUComboBox combo;
    combo.SetMRUValueFormat(QStringLiteral("File #%d"));
    EXPECT_FALSE(combo.AddToMRU(QStringLiteral("x")));
    EXPECT_FALSE(combo.SaveMRU());
    EXPECT_FALSE(combo.HasList());
}

TEST_F(MruComboTest, TheProfileHoldsTheTextsAsTypedInOrderAcrossARestart)
{
    const QString cwd = QDir::currentPath();
    // The texts hold a slash, a parent directory step and mixed case. Handling them as paths, or
    // changing their case, would show up in the profile.
    const QStringList typed = {QStringLiteral("a/b"), QStringLiteral("..\\x"),
                               QStringLiteral("Find Me")};
    {
        // The combo is destroyed at the end of this block, so the checks below see only what
        // reached the profile.
        CMRUComboBox combo;
        Configure(combo);
        for (const QString &text : typed)
            EXPECT_TRUE(combo.AddToMRU(text));
    }
    EXPECT_EQ(QDir::currentPath(), cwd);
    {
        auto settings = profile::Open();
        settings->beginGroup(QString::fromLatin1(kSection));
        // Numbering starts at 1 with the newest text. Three texts therefore fill "File #1" to
        // "File #3", and "File #4" must not exist.
        EXPECT_EQ(settings->value(QStringLiteral("File #1")).toString(), typed[2]);
        EXPECT_EQ(settings->value(QStringLiteral("File #3")).toString(), typed[0]);
        EXPECT_FALSE(settings->contains(QStringLiteral("File #4")));
    }
    // A second combo on the same section takes the part of the next program run.
    CMRUComboBox again;
    Configure(again);
    ASSERT_TRUE(again.LoadMRU());
    again.RefreshCtrl();
    const QStringList newestFirst = {typed[2], typed[1], typed[0]};
    EXPECT_EQ(again.Entries(), newestFirst);
    EXPECT_EQ(Items(again), newestFirst);
}

class DornComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "ab" fits rows 1 and 2 but not row 0, so the tests can tell the first match from the
        // first row.
        m_combo.addItems({QStringLiteral("zeta"), QStringLiteral("abcd"), QStringLiteral("abxy")});
        m_combo.SetAutoComplete(true);
        // Qt makes the first row added to an empty combo current, which puts "zeta" into the edit.
        // It is cleared so that typing starts from nothing.
        m_combo.setEditText(QString());
        m_combo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_combo));
    }
    CDornComBox m_combo;
};

// The added "cd" stays selected, so the next typed character replaces it. "abxy" fits too but
// comes later.
TEST_F(DornComboTest, TypingCompletesWithTheFirstMatchingRowAndSelectsTheTail)
{
    QTest::keyClicks(m_combo.lineEdit(), QStringLiteral("ab"));
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("abcd"));
    EXPECT_EQ(m_combo.lineEdit()->selectedText(), QStringLiteral("cd"));
}

// Backspace only removes the selected "cd". If the combo completed again at once, the user could
// never delete the tail.
TEST_F(DornComboTest, BackspaceDoesNotCompleteAgain)
{
    QTest::keyClicks(m_combo.lineEdit(), QStringLiteral("ab"));
    QTest::keyClick(m_combo.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("ab"));
    EXPECT_FALSE(m_combo.lineEdit()->hasSelectedText());
}

TEST_F(DornComboTest, WithoutAutoCompleteTheTypedTextStays)
{
    m_combo.SetAutoComplete(false);
    QTest::keyClicks(m_combo.lineEdit(), QStringLiteral("ab"));
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("ab"));
}

TEST_F(DornComboTest, TheRowUnderTheMouseIsTheHoverRowAndFillsTheEdit)
{
    m_combo.showPopup();
    EXPECT_EQ(m_combo.HoverIndex(), 0);
    m_combo.OnListHover(2);
    EXPECT_EQ(m_combo.HoverIndex(), 2);
    EXPECT_EQ(m_combo.lineEdit()->text(), QStringLiteral("abxy"));
    m_combo.hidePopup();
}

TEST_F(DornComboTest, TheGlyphDeletesTheRowAndSendsItsIndexAndTextCutTo99)
{
    // The text is longer than kDeletedTextMax, otherwise the cut would not be seen.
    const QString longName(120, QLatin1Char('n'));
    m_combo.addItem(longName);
    QSignalSpy deleted(&m_combo, &CDornComBox::rowDeleted);
    m_combo.showPopup();
    QAbstractItemView *view = m_combo.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect row = view->visualRect(m_combo.model()->index(3, 0));
    // Outside the last 18 pixels nothing is deleted.
    EXPECT_FALSE(m_combo.OnListClick(3, row.left() + 5));
    // This click takes the real mouse path, 5 pixels from the right edge and so inside the 18
    // pixels of the glyph.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(view->viewport()->width() - 5, row.center().y()));
    ASSERT_EQ(deleted.count(), 1);
    // The index is the one the row had before it was deleted.
    EXPECT_EQ(deleted.at(0).at(0).toInt(), 3);
    EXPECT_EQ(deleted.at(0).at(1).toString(), longName.left(CDornComBox::kDeletedTextMax));
    EXPECT_EQ(m_combo.count(), 3);
    EXPECT_EQ(m_combo.itemText(1), QStringLiteral("abcd"));
}

} // namespace
