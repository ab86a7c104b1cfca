#pragma once
// The "Automation Wizards" sheet and the protocol its script-generation pages share. A page knows
// its place (index) and the number of pages (count), shows Back from its index and Next or Finish
// from index and count, and on Next or Finish runs its generation: on success it keeps the new
// fragment and the sheet goes on, on failure (after its message box) the sheet stays on the page
// and the previous fragment stays. Back runs nothing.
//
// The pages belong to their owner, not to the sheet: the sheet hands every page back to the
// parent it had (hidden) when the sheet goes, so an owner can show its pages in a later sheet and
// read their fragments after the sheet closed. A page reads its settings afresh each time a sheet
// first shows it. GUI thread only.

#include "views/form_kit.h"

#include <QString>
#include <QWizard>
#include <QWizardPage>

#include <array>
#include <string>
#include <vector>

// Section "NewGPSConfig" of SysConfig.ini, where every page keeps its settings.
const views::IniSection &WizardSettings();

class CAutomationPage : public QWizardPage
{
    Q_OBJECT
public:
    void SetPageIndex(int index) { m_pageIndex = index; }
    void SetPageCount(int count) { m_pageCount = count; }
    int PageIndex() const { return m_pageIndex; }
    int PageCount() const { return m_pageCount; }
    // The text of the last successful generation that produced one.
    const std::string &Fragment() const { return m_fragment; }

    // Validates the inputs, stores them and makes the fragment: 0 on success (fragment replaced,
    // or kept for the choices that produce none), 1 after a message box (fragment kept).
    int GenerateScript();

    // Reads the page's settings into its controls (the page's dialog initialisation).
    virtual void OnInitDialog() = 0;

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override { return true; }
    int nextId() const override;
    // Back keeps every control as the user left it.
    void cleanupPage() override {}

    // Called by the sheet when it is built: the next showing reads the settings again.
    void ForgetInit() { m_initialised = false; }

protected:
    explicit CAutomationPage(QWidget *parent);
    // The page's generation; out is set only on success; produced is false for the choices that
    // succeed without a fragment.
    virtual int Generate(std::string &out, bool &produced) = 0;

private:
    int m_pageIndex = 0;
    int m_pageCount = 0;
    bool m_initialised = false;
    std::string m_fragment;
};

// Up to ten pages in the order the sheet shows them; a null page is skipped.
struct AutomationPageList
{
    static constexpr int kMaxPages = 10;
    int nCount = 0;
    std::array<CAutomationPage *, kMaxPages> pages{};

    // false when the list is full.
    bool Add(CAutomationPage *page);
    void Clear() { *this = AutomationPageList(); }
};

class CNewGPScriptAutomationSheet : public QWizard
{
    Q_OBJECT
public:
    static constexpr const char *kCaption = "Automation Wizards";

    CNewGPScriptAutomationSheet(const QString &caption, const AutomationPageList &list,
                                QWidget *parent, int startPage = 0);
    ~CNewGPScriptAutomationSheet() override;

    // 1: the pages are shown alone (no Back button).
    void SetSinglePage(int flag) { m_singlePage = flag; }
    int SinglePage() const { return m_singlePage; }

    // Shows the buttons a page asks for: Back unless it is the first page or the sheet shows one
    // page alone, Finish on the last page, else Next; Cancel always.
    void SetWizardButtons(bool back, bool finish);

private:
    struct Owned
    {
        CAutomationPage *page;
        QWidget *parent;
    };
    std::vector<Owned> m_pages;
    int m_singlePage = 0;
};
