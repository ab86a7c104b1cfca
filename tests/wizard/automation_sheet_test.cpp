// The "Automation Wizards" sheet: the buttons each page shows by its index and the page count,
// generation on Next and Finish only, a failed generation keeping the page and its fragment.

#include "wizard_fixture.h"

#include "scripting/ui/wizard/automation_sheet.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

// A page whose generation the test decides.
class FakePage : public CAutomationPage
{
public:
    FakePage() : CAutomationPage(nullptr) {}
    void OnInitDialog() override { ++inits; }
    int result = 0;
    std::string text = "fragment\r\n";
    int runs = 0;
    int inits = 0;

protected:
    // Counts the run before deciding the outcome, so failed attempts show in runs as well. On
    // failure out is left untouched.
    int Generate(std::string &out, bool &) override
    {
        ++runs;
        if (result != 0)
            return 1;
        out = text;
        return 0;
    }
};

struct Buttons
{
    bool back, next, finish;
    bool operator==(const Buttons &) const = default;
};

// Pending events are handled first so that the buttons reflect the last page change. isVisible
// also needs the sheet itself to be shown, so show() must come before.
Buttons Shown(QWizard &sheet)
{
    QCoreApplication::processEvents();
    return {sheet.button(QWizard::BackButton)->isVisible(),
            sheet.button(QWizard::NextButton)->isVisible(),
            sheet.button(QWizard::FinishButton)->isVisible()};
}

class SheetTest : public ViewsTest
{
protected:
    // count pages, each told its index and the count.
    void MakePages(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_pages.push_back(std::make_unique<FakePage>());
            // Index and count decide which buttons a page shows, so they are set before the sheet
            // is built.
            m_pages.back()->SetPageIndex(i);
            m_pages.back()->SetPageCount(count);
            m_list.Add(m_pages.back().get());
        }
    }
    // Owns the pages, while the list holds plain pointers to them. The sheet must therefore give
    // the pages back before it is destroyed, or they would be deleted twice.
    std::vector<std::unique_ptr<FakePage>> m_pages;
    AutomationPageList m_list;
};

TEST_F(SheetTest, OnePageAloneShowsFinishOnly)
{
    MakePages(1);
    CNewGPScriptAutomationSheet sheet(QStringLiteral("Automation Wizards"), m_list, nullptr);
    sheet.SetSinglePage(1);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Automation Wizards"));
    EXPECT_EQ(Shown(sheet), (Buttons{false, false, true}));
    EXPECT_TRUE(sheet.button(QWizard::CancelButton)->isVisible());
    EXPECT_EQ(m_pages[0]->inits, 1);
}

TEST_F(SheetTest, ThreePagesGoNextBackAndNextThenBackAndFinishAndBackRunsNothing)
{
    MakePages(3);
    CNewGPScriptAutomationSheet sheet(QStringLiteral("Automation Wizards"), m_list, nullptr);
    sheet.show();
    EXPECT_EQ(Shown(sheet), (Buttons{false, true, false}));
    sheet.next();
    // Next generates the fragment of the page being left, not of the one being entered.
    EXPECT_EQ(m_pages[0]->runs, 1);
    EXPECT_EQ(Shown(sheet), (Buttons{true, true, false}));
    sheet.next();
    EXPECT_EQ(Shown(sheet), (Buttons{true, false, true}));
    sheet.back();
    EXPECT_EQ(Shown(sheet), (Buttons{true, true, false}));
    // Still 1 from the earlier Next: going back added no run, and the third page has not generated
    // at all.
    EXPECT_EQ(m_pages[1]->runs, 1);
    EXPECT_EQ(m_pages[2]->runs, 0);
    EXPECT_EQ(m_pages[2]->Fragment(), "");
    // Coming back forward does not read the settings again.
    sheet.next();
    EXPECT_EQ(m_pages[2]->inits, 1);
}

TEST_F(SheetTest, AFailedNextStaysOnThePage)
{
    MakePages(2);
    m_pages[0]->result = 1;
    CNewGPScriptAutomationSheet sheet(QStringLiteral("Automation Wizards"), m_list, nullptr);
    sheet.show();
    sheet.next();
    EXPECT_EQ(sheet.currentId(), 0);
    // The same page may try again once its generation works; the failed attempt leaves no lasting
    // block.
    m_pages[0]->result = 0;
    sheet.next();
    EXPECT_EQ(sheet.currentId(), 1);
}

TEST_F(SheetTest, AFailingFinishKeepsTheSheetAndTheOldFragmentAFixedOneClosesIt)
{
    MakePages(1);
    FakePage &page = *m_pages[0];
    CNewGPScriptAutomationSheet sheet(QStringLiteral("Automation Wizards"), m_list, nullptr);
    sheet.SetSinglePage(1);
    page.text = "first\r\n";
    // Gives the page an earlier fragment, so that the failed Finish below has something it could
    // wrongly overwrite.
    ASSERT_EQ(page.GenerateScript(), 0);
    page.result = 1;
    page.text = "second\r\n";
    bool stayed = false;
    // Has to be set up before exec, which blocks until the sheet closes. Both clicks happen inside
    // the handler: the first must leave the sheet open, and the second ends exec.
    wizardtest::WhenModal<QWizard>([&](QWizard *w) {
        w->button(QWizard::FinishButton)->click();
        stayed = w->isVisible();
        EXPECT_EQ(page.Fragment(), "first\r\n");
        page.result = 0;
        w->button(QWizard::FinishButton)->click();
    });
    EXPECT_EQ(sheet.exec(), QDialog::Accepted);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(page.Fragment(), "second\r\n");
}

TEST_F(SheetTest, CancelRunsNoGenerationAndThePagesGoBackToTheirOwner)
{
    MakePages(2);
    QWidget owner;
    // One page has a parent beforehand and the other has none, so both ways of giving a page back
    // are checked.
    m_pages[0]->setParent(&owner);
    {
        CNewGPScriptAutomationSheet sheet(QStringLiteral("Automation Wizards"), m_list, nullptr);
        wizardtest::WhenModal<QWizard>([](QWizard *w) { w->reject(); });
        EXPECT_EQ(sheet.exec(), QDialog::Rejected);
    }
    EXPECT_EQ(m_pages[0]->runs, 0);
    EXPECT_EQ(m_pages[0]->Fragment(), "");
    EXPECT_EQ(m_pages[0]->parentWidget(), &owner);
    EXPECT_EQ(m_pages[1]->parentWidget(), nullptr);
    // owner is destroyed at the end of this function and would delete its child, which m_pages
    // also owns.
    m_pages[0]->setParent(nullptr);
}

TEST(AutomationPageListTest, HoldsTenPagesAndSkipsNull)
{
    AutomationPageList list;
    EXPECT_EQ(list.nCount, 0);
    std::vector<std::unique_ptr<FakePage>> pages;
    for (int i = 0; i < 10; ++i) {
        pages.push_back(std::make_unique<FakePage>());
        // The null entry is accepted and takes up a place: after ten adds the eleventh is refused,
        // although the sheet ends up with nine pages.
        EXPECT_TRUE(list.Add(i == 3 ? nullptr : pages.back().get()));
    }
    EXPECT_FALSE(list.Add(pages[0].get()));
    CNewGPScriptAutomationSheet sheet(QStringLiteral("Automation Wizards"), list, nullptr);
    EXPECT_EQ(sheet.pageIds().size(), 9);
}

} // namespace
