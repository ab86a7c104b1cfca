/*
 * Runs a QWizard over pages it only borrows, and gives those pages their shared life cycle. The
 * first showing of a page calls OnInitDialog; a step forward calls validatePage, which goes
 * through GenerateScript to the page's own Generate, and a non-zero result blocks the step. Wizard
 * ids are positions in m_pages, while the buttons and the end of the sequence follow each page's
 * own index and count, so those must be set before the sheet is shown.
 */
#include "scripting/ui/wizard/automation_sheet.h"

#include <QAbstractButton>
#include <QList>

#include <algorithm>

const views::IniSection &WizardSettings()
{
    static const views::IniSection section(views::IniSection::kConfigurationSection);
    return section;
}

CAutomationPage::CAutomationPage(QWidget *parent) : QWizardPage(parent) {}

int CAutomationPage::GenerateScript()
{
    std::string fragment;
    bool produced = true;
    if (Generate(fragment, produced) != 0)
        return 1;
    if (produced)
        m_fragment = std::move(fragment);
    return 0;
}

void CAutomationPage::initializePage()
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

bool CAutomationPage::validatePage()
{
    return GenerateScript() == 0;
}

int CAutomationPage::nextId() const
{
    // QWizard takes -1 as the end of the sequence: with a count of 3, the page with index 2 is the
    // last.
    if (m_pageIndex == m_pageCount - 1)
        return -1;
    return QWizardPage::nextId();
}

bool AutomationPageList::Add(CAutomationPage *page)
{
    if (nCount >= kMaxPages)
        return false;
    pages[static_cast<size_t>(nCount++)] = page;
    return true;
}

CNewGPScriptAutomationSheet::CNewGPScriptAutomationSheet(const QString &caption,
                                                         const AutomationPageList &list,
                                                         QWidget *parent, int startPage)
    : QWizard(parent)
{
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::NoDefaultButton, false);
    const int count = std::min(list.nCount, AutomationPageList::kMaxPages);
    for (int i = 0; i < count; ++i) {
        CAutomationPage *page = list.pages[static_cast<size_t>(i)];
        if (!page)
            continue;
        // The parent is noted before setPage, which reparents the page to the wizard. Null entries
        // use up no id: A, null, B get ids 0 and 1, and startPage counts in those ids.
        m_pages.push_back({page, page->parentWidget()});
        page->ForgetInit();
        setPage(static_cast<int>(m_pages.size()) - 1, page);
    }
    if (startPage >= 0 && startPage < static_cast<int>(m_pages.size()))
        setStartId(startPage);
    // Back does not initialise the page it returns to, so the buttons follow the page shown.
    connect(this, &QWizard::currentIdChanged, this, [this] {
        if (auto *page = qobject_cast<CAutomationPage *>(currentPage()))
            SetWizardButtons(page->PageIndex() != 0, page->PageIndex() == page->PageCount() - 1);
    });
}

CNewGPScriptAutomationSheet::~CNewGPScriptAutomationSheet()
{
    // Pages must leave before the base destructor runs, because QObject deletes the children it
    // still has and the owner would keep dangling pointers.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        removePage(static_cast<int>(i));
        m_pages[i].page->hide();
        m_pages[i].page->setParent(m_pages[i].parent);
    }
}

void CNewGPScriptAutomationSheet::SetWizardButtons(bool back, bool finish)
{
    QList<QWizard::WizardButton> layout{QWizard::Stretch};
    if (back && m_singlePage != 1)
        layout << QWizard::BackButton;
    layout << (finish ? QWizard::FinishButton : QWizard::NextButton) << QWizard::CancelButton;
    setButtonLayout(layout);
}
