#pragma once
// The profile pickers of the card-profile dialogs, record pickers (views/record_picker.h) over
// the wizard's records: CAppAndSDProfileSelectDlg lists every application profile, and
// CLoadFileSelectDlg every load-file profile, in record order; both select by their "OID"
// column and report a pick by record index. The security-domain picker is views'
// CAppSDSelectDlg. GUI thread only.

#include "scripting/project/project_records.h"
#include "views/record_picker.h"

#include <vector>

namespace project_ui {

// The pickers' messages to their owner, by the numbers the window messages had: the
// security-domain picker (a row of its filtered list), the load-file picker and the
// application-profile picker (a record index, or -1).
inline constexpr int kWmUser = 0x400;
inline constexpr int kSdPickedMessage = kWmUser + 101;
inline constexpr int kLoadFilePickedMessage = kWmUser + 105;
inline constexpr int kAppProfilePickedMessage = kWmUser + 109;

class CAppAndSDProfileSelectDlg : public views::CRecordPicker
{
    Q_OBJECT
public:
    explicit CAppAndSDProfileSelectDlg(QWidget *owner);
    void SetRecords(const std::vector<project::AppProfileRecord> *records) { m_records = records; }
    // One row per record: type, OID, name, description.
    void FillList();
    // Refills the rows and shows the picker beside link, on the row of oid.
    void OfferChoice(QWidget *link, const QString &oid);

private:
    const std::vector<project::AppProfileRecord> *m_records = nullptr;
};

class CLoadFileSelectDlg : public views::CRecordPicker
{
    Q_OBJECT
public:
    explicit CLoadFileSelectDlg(QWidget *owner);
    void SetRecords(const std::vector<project::LoadFileProfileRecord> *records)
    {
        m_records = records;
    }
    // One row per record: OID, name, load-file AID, version, description.
    void FillList();
    void OfferChoice(QWidget *link, const QString &oid);

private:
    const std::vector<project::LoadFileProfileRecord> *m_records = nullptr;
};

} // namespace project_ui
