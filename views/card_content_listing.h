#pragma once
// The one presenter of GET STATUS listings for the install and the card content views: sets up
// the three lists (load files, their modules, applications and security domains), runs the
// listing as an operation of the card-operation runner and, back on the GUI thread, writes the
// listing's lines to the Console log, fills the lists and shows the result box. It keeps the
// tables of the last listing so that a later pick reads the modules of a load file. GUI thread
// only.

#include "engine/status/card_status.h"

#include <QString>

#include <cstdint>
#include <functional>

class CEditAbleListCtrl;
class CardOperationRunner;
class QWidget;

namespace views {

// Column headings of the lists.
inline constexpr int kLoadFileAidColumn = 1;
inline constexpr int kApplicationAidColumn = 1;
inline constexpr int kApplicationTypeColumn = 2;
inline constexpr int kApplicationStateColumn = 3;
inline constexpr int kApplicationPrivilegesColumn = 4;

// What a listing asks the card for.
struct ContentRequest
{
    bool loadFiles = false;
    bool applications = false;
    uint32_t format = 0;   // 2: the GlobalPlatform registry data format; 0 the legacy one
    uint32_t tagFlags = 0; // kAskLoadFileTags, kAskApplicationTags
};

// The lists a presenter fills; any may be null.
struct ContentLists
{
    CEditAbleListCtrl *loadFiles = nullptr;
    CEditAbleListCtrl *modules = nullptr;
    CEditAbleListCtrl *applications = nullptr;
};

// Report style, single selection, grid lines, a read-only in-place editor and the columns; the
// load-file and application lists optionally with check boxes (ticked by their own box only).
void SetUpLoadFileList(CEditAbleListCtrl *list, bool checkBoxes);
void SetUpModuleList(CEditAbleListCtrl *list);
void SetUpApplicationList(CEditAbleListCtrl *list, bool checkBoxes);

// The row of a list's selection mark (its current row), -1 when it has none.
int SelectionMark(const CEditAbleListCtrl *list);

class CardContentListing
{
public:
    explicit CardContentListing(ContentLists lists);

    // Hands the listing to the runner (Console page, reader check, reset, GET STATUS). On its end
    // the log lines, the rows and the box "Get Card Content Successful" (or the failure log line
    // and "Get Card Content failed!!"), then shown(). The caller has cleared the rows.
    void Run(CardOperationRunner &runner, QWidget *owner, const ContentRequest &request,
             std::function<void()> shown = {});

    // The modules of load file index in the module list: nothing for a negative index or one
    // above the count; the rows are emptied, then filled when index is below the count.
    void ShowModules(int index) const;

    const ElfStatusTable &LoadFiles() const { return m_loadFiles; }
    const AppStatusTable &Applications() const { return m_applications; }

    // What a finished listing brought back.
    struct Result
    {
        int code = 0;
        ElfStatusTable loadFiles;
        AppStatusTable applications;
    };
    // The GUI half of a listing: logs, rows and the box, as Run does when the card has answered.
    void Present(const Result &result, const ContentRequest &request, bool noticeShown,
                 QWidget *owner);

private:
    void PresentLoadFiles();
    void PresentApplications();

    ContentLists m_lists;
    ElfStatusTable m_loadFiles;
    AppStatusTable m_applications;
};

} // namespace views
