/*
 * Turns record vectors owned elsewhere into the rows of two record pickers. OfferChoice rebuilds
 * the rows from whatever SetRecords last supplied and then shows the picker beside the link, so a
 * change to the records appears at the next opening.
 */
#include "scripting/ui/project/profile_pickers.h"

#include "scripting/ui/project/project_widgets.h"

namespace project_ui {

CAppAndSDProfileSelectDlg::CAppAndSDProfileSelectDlg(QWidget *owner)
    : views::CRecordPicker(owner, {{"Type", 50}, {"OID", 120}, {"Name", 100}, {"Description", 400}},
                           1, QSize(680, 300))
{
}

void CAppAndSDProfileSelectDlg::FillList()
{
    // Rows are pushed in vector order without filtering, so row number and record index agree;
    // without records the list is empty.
    std::vector<QStringList> rows;
    if (m_records) {
        for (const project::AppProfileRecord &r : *m_records)
            rows.push_back({Q(r.type), Q(r.oid), Q(r.name), Q(r.description)});
    }
    SetRows(rows);
}

void CAppAndSDProfileSelectDlg::OfferChoice(QWidget *link, const QString &oid)
{
    // Filled first, so that the row of oid is there to be selected.
    FillList();
    ShowBeside(link, oid);
}

CLoadFileSelectDlg::CLoadFileSelectDlg(QWidget *owner)
    : views::CRecordPicker(
          owner, {{"OID", 120}, {"Name", 100}, {"Aid", 220}, {"Ver", 50}, {"Description", 220}}, 0,
          QSize(720, 300))
{
}

void CLoadFileSelectDlg::FillList()
{
    std::vector<QStringList> rows;
    if (m_records) {
        for (const project::LoadFileProfileRecord &r : *m_records)
            rows.push_back({Q(r.oid), Q(r.name), Q(r.loadFileAid), Q(r.version), Q(r.description)});
    }
    SetRows(rows);
}

void CLoadFileSelectDlg::OfferChoice(QWidget *link, const QString &oid)
{
    FillList();
    ShowBeside(link, oid);
}

} // namespace project_ui
