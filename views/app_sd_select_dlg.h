#pragma once
// The security-domain profile popup of the new-project dialogs: a record picker
// (views/record_picker.h) of the project's card-manager ("CM") and security-domain ("GPSD")
// application instances, raised beside the AID field it serves, so that a click on a row fills
// the field. The popup only reads the records. GUI thread only.

#include "views/record_picker.h"

#include <QString>

#include <string>
#include <vector>

namespace views {

// One application record of a project's card profile.
struct AppInstanceRecord
{
    std::string oid;
    std::string type; // "CM", "GPSD", "GPApp", "OtherApp"
    std::string name;
    std::string aid;
    std::string sdAid;
    std::string loadFileOid; // not shown
    std::string description;
};

class CAppSDSelectDlg : public CRecordPicker
{
    Q_OBJECT
public:
    // A hidden child of owner.
    explicit CAppSDSelectDlg(QWidget *owner);

    // The owner's records (they stay the owner's); the list follows them at the next FillList.
    void SetRecords(const std::vector<AppInstanceRecord> *records) { m_records = records; }
    // Rebuilds the rows from the CM and GPSD records, in record order; drops the selection.
    void FillList();
    // Offers a choice for field: refills the rows, then selects aid when it is not empty, and
    // shows the popup beside the field (left edge at the field's right edge, tops level).
    void OfferChoice(QWidget *field, const QString &aid);

private:
    const std::vector<AppInstanceRecord> *m_records = nullptr;
};

} // namespace views
