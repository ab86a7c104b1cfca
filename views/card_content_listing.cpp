/*
 * Turns one card content query into log lines, list rows and a result box. Run does the query on
 * the runner's side into a Result of its own, and the second callback hands that to Present, so
 * the kept tables change only there. Present stores the tables first and then walks them record by
 * record, writing each record to the log and, where a list was given, as a row. Rows are appended
 * in table order, so a row number doubles as a record index as long as the caller emptied the
 * lists beforehand; ShowModules depends on that.
 */
#include "views/card_content_listing.h"

#include "app/card_operation_runner.h"
#include "app/message_box.h"
#include "controls/editable_list_ctrl.h"
#include "engine/operations/card_operations.h"
#include "util/hex.h"
#include "util/log.h"

#include <QPointer>

#include <string>
#include <utility>
#include <vector>

namespace views {

namespace {

void SetUpList(CEditAbleListCtrl *list, const std::vector<std::pair<const char *, int>> &columns,
               bool checkBoxes)
{
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (size_t i = 0; i < columns.size(); ++i)
        list->InsertColumn(static_cast<int>(i), QString::fromLatin1(columns[i].first),
                           columns[i].second);
    // Runs after the columns are inserted, because the loop goes by the list's own column count.
    for (int i = 0; i < list->columnCount(); ++i)
        list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    list->CreateInPlaceEdit();
    list->SetEditReadOnly();
    list->SetCheckBoxMode(checkBoxes);
    list->SetClickToggleCheck(false);
}

// Appends one centred row. The first cell goes in with InsertItem and the rest are set by column,
// so the order of cells must match the order of the columns. An empty cells list still adds a row
// with a blank first cell, since value(0) gives an empty string when out of range.
void AddRow(CEditAbleListCtrl *list, const QStringList &cells)
{
    const int row = list->InsertItem(list->GetItemCount(), cells.value(0));
    for (int i = 1; i < cells.size(); ++i)
        list->SetItemText(row, i, cells[i]);
    if (QTreeWidgetItem *item = list->topLevelItem(row))
        for (int i = 0; i < cells.size(); ++i)
            item->setTextAlignment(i, Qt::AlignCenter);
    list->viewport()->update();
}

std::string Hex(const uint8_t *bytes, uint32_t length)
{
    // The returned string is built before out is destroyed, so callers can keep the result.
    std::string out;
    return BytesToHexCString(bytes, static_cast<int>(length), out);
}

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

void SetUpLoadFileList(CEditAbleListCtrl *list, bool checkBoxes)
{
    SetUpList(
        list,
        {{"ID", 40}, {"ELF Aid", 240}, {"Associated SD Aid", 233}, {"State", 60}, {"EM Count", 70}},
        checkBoxes);
}

void SetUpModuleList(CEditAbleListCtrl *list)
{
    SetUpList(list, {{"EM Aid", 240}}, false);
}

// The column order is relied on twice: PresentApplications lists its cells in this order, and the
// header's constants name positions in it, such as 2 for the type and 4 for the privileges. Moving
// a column means changing both.
void SetUpApplicationList(CEditAbleListCtrl *list, bool checkBoxes)
{
    SetUpList(list,
              {{"ID", 40},
               {"App Instance Aid", 240},
               {"Type", 118},
               {"State", 98},
               {"Privileges", 85},
               {"App's Executable Load File AID", 240},
               {"Associated SD Aid", 240}},
              checkBoxes);
}

// The -1 for no current row can be passed straight to ShowModules, which ignores negative indexes.
int SelectionMark(const CEditAbleListCtrl *list)
{
    QTreeWidgetItem *item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) : -1;
}

CardContentListing::CardContentListing(ContentLists lists) : m_lists(lists)
{
}

// The request is copied into both callbacks because they run after this call has returned. The
// second one also holds a plain pointer to this listing, so the listing must live until that
// callback has run or been dropped.
void CardContentListing::Run(CardOperationRunner &runner, QWidget *owner,
                             const ContentRequest &request, std::function<void()> shown)
{
    QPointer<QWidget> guard(owner);
    runner.Run<Result>(
        owner, kFullOperation,
        [request] {
            Result r;
            // A null table pointer stands for a part that was not asked for. The tables filled
            // here belong to the local Result, not to the members the GUI thread reads.
            r.code = GpGetCardContent(request.loadFiles ? &r.loadFiles : nullptr,
                                      request.applications ? &r.applications : nullptr,
                                      request.format, request.tagFlags);
            return r;
        },
        [this, request, guard, shown = std::move(shown)](const Result &r, bool noticeShown) {
            // shown runs after Present has returned, so after the result box, and on failure as
            // well as on success.
            Present(r, request, noticeShown, guard);
            if (shown)
                shown();
        });
}

void CardContentListing::Present(const Result &result, const ContentRequest &request,
                                 bool noticeShown, QWidget *owner)
{
    // Tables are replaced before the code is checked, so after a failure they hold what this
    // listing brought back and not the records of an earlier one, whose rows the caller has
    // already cleared. A part that was not requested keeps its previous table.
    if (request.loadFiles)
        m_loadFiles = result.loadFiles;
    if (request.applications)
        m_applications = result.applications;
    if (result.code != 0) {
        OutputLog("Get Card Content failed,%d\r\n", result.code);
        // The log line is written in either case; only the box is left out when the engine has
        // already shown one for this operation.
        if (!noticeShown)
            msgbox::Show(owner, QStringLiteral("Get Card Content failed!!"));
        return;
    }
    if (request.loadFiles)
        PresentLoadFiles();
    if (request.applications)
        PresentApplications();
    msgbox::Show(owner, QStringLiteral("Get Card Content Successful"));
}

// Logs each load file with its modules and adds its row. With three old rows left in the list,
// record 0 would land in row 3 and a later pick would show the wrong modules, hence the need for
// cleared rows.
void CardContentListing::PresentLoadFiles()
{
    OutputLog("\r\n");
    OutputLog("Get Executable Load File Data :\r\n");
    OutputLog("Executable Load File Data count : %d\r\n", m_loadFiles.GetCount());
    for (int i = 0; i < m_loadFiles.GetCount(); ++i) {
        const ElfStatusRecord &r = *m_loadFiles.GetRecord(i);
        const std::string aid = Hex(r.aid.data(), r.aidLength);
        const std::string sd = Hex(r.sdAid.data(), r.sdAidLength);
        std::string state;
        ElfStateName(r.lifeCycleState, state);
        const std::string count = std::to_string(r.GetModuleCount());
        OutputLog("\r\n");
        OutputLog("%dth ELF Information : \r\n", i + 1);
        OutputLog("Executable Load File Aid : %s  (%d bytes)\r\n", aid.c_str(),
                  static_cast<int>(r.aidLength));
        OutputLog("Associated Security Domain Aid : %s  (%d bytes)\r\n", sd.c_str(),
                  static_cast<int>(r.sdAidLength));
        OutputLog("Life Cycle State : %s\r\n", state.c_str());
        OutputLog("Executable Module count : %s\r\n", count.c_str());
        // A missing list suppresses only the row; the log is complete either way. The shown ID
        // starts at 1, so ID 1 is record 0.
        if (m_lists.loadFiles)
            AddRow(m_lists.loadFiles, {QString::number(i + 1), Q(aid), Q(sd), Q(state), Q(count)});
        for (size_t m = 0; m < r.modules.size(); ++m) {
            const ElfModuleEntry &module = r.modules[m];
            // The temporary string from Hex lives until OutputLog returns, which keeps its c_str()
            // valid for the call.
            OutputLog("Executable Module Aid (%dth) : %s (%d bytes)\r\n", static_cast<int>(m + 1),
                      Hex(module.aid.data(), module.aidLength).c_str(),
                      static_cast<int>(module.aidLength));
        }
    }
    if (m_lists.loadFiles && m_lists.loadFiles->GetItemCount() > 0)
        m_lists.loadFiles->setCurrentItem(m_lists.loadFiles->topLevelItem(0));
    // Called for an empty table too: index 0 is not above a count of 0, so the module rows of the
    // previous listing are still removed.
    ShowModules(0);
}

void CardContentListing::PresentApplications()
{
    OutputLog("\r\n");
    OutputLog("Get Applications and Supplementary Security Domains :\r\n");
    OutputLog("Applications and Supplementary Security Domains count : %d\r\n",
              m_applications.GetCount());
    for (int i = 0; i < m_applications.GetCount(); ++i) {
        const AppStatusRecord &r = *m_applications.GetRecord(i);
        const std::string aid = Hex(r.aid.data(), r.aidLength);
        const std::string sd = Hex(r.sdAid.data(), r.sdAidLength);
        std::string state;
        // The same life cycle value has different names for security domains and applications, so
        // the record's kind picks the lookup.
        if (r.isSecurityDomain != 0)
            SdStateName(r.lifeCycleState, state);
        else
            AppStateName(r.lifeCycleState, state);
        OutputLog("\r\n");
        OutputLog("%dth Applications Information : \r\n", i + 1);
        OutputLog("Applications Aid : %s  (%d bytes)\r\n", aid.c_str(),
                  static_cast<int>(r.aidLength));
        OutputLog("Associated Security Domain Aid : %s  (%d bytes)\r\n", sd.c_str(),
                  static_cast<int>(r.sdAidLength));
        OutputLog("Life Cycle State : %s\r\n", state.c_str());
        // Type, privileges and load file AID appear only in the row; the log lines above leave
        // them out.
        if (m_lists.applications)
            AddRow(m_lists.applications,
                   {QString::number(i + 1), Q(aid),
                    r.isSecurityDomain != 0 ? QStringLiteral("Security Domain")
                                            : QStringLiteral("Application"),
                    Q(state), Q(Hex(r.privileges.data(), r.privilegesLength)),
                    Q(Hex(r.elfAid.data(), r.elfAidLength)), Q(sd)});
    }
}

void CardContentListing::ShowModules(int index) const
{
    if (!m_lists.modules || index < 0 || index > m_loadFiles.GetCount())
        return;
    // Emptied before the record is looked up, so a null record leaves an empty list and not the
    // modules of another load file.
    m_lists.modules->DeleteAllItems();
    const ElfStatusRecord *r = m_loadFiles.GetRecord(index);
    if (!r)
        return;
    for (const ElfModuleEntry &module : r->modules)
        AddRow(m_lists.modules, {Q(Hex(module.aid.data(), module.aidLength))});
}

} // namespace views
