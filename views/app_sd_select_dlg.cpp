/*
 * Reduces a borrowed record list to its security domain rows and raises them beside an AID field;
 * OfferChoice refills the rows before the base picker places the popup.
 */
#include "views/app_sd_select_dlg.h"

namespace views {

CAppSDSelectDlg::CAppSDSelectDlg(QWidget *owner)
    : CRecordPicker(owner,
                    {{"Aid", 220},
                     {"Type", 50},
                     {"Name", 100},
                     {"OID", 120},
                     {"SD Aid", 120},
                     {"Description", 150}},
                    0, QSize(790, 390))
{
}

void CAppSDSelectDlg::FillList()
{
    std::vector<QStringList> rows;
    // Without records SetRows still runs, with no rows.
    if (m_records) {
        for (const AppInstanceRecord &r : *m_records) {
            if (r.type != "CM" && r.type != "GPSD")
                continue;
            // The cells follow the column order given in the constructor.
            rows.push_back({QString::fromStdString(r.aid), QString::fromStdString(r.type),
                            QString::fromStdString(r.name), QString::fromStdString(r.oid),
                            QString::fromStdString(r.sdAid),
                            QString::fromStdString(r.description)});
        }
    }
    SetRows(rows);
}

void CAppSDSelectDlg::OfferChoice(QWidget *field, const QString &aid)
{
    FillList();
    ShowBeside(field, aid);
}

} // namespace views
