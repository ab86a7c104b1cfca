#pragma once
// The security-domain profile popup of the new-project dialogs: a borderless list of the
// project's card-manager ("CM") and security-domain ("GPSD") profiles, raised over its owner
// beside the AID field it serves, so that a click on a row fills the field. It is a child widget
// of the owner rather than a window of its own, because a client cannot place its own top-level
// windows everywhere (Wayland). Every pick is reported by the rowPicked signal with the row (-1
// when none is selected); a double-click or Enter also hides the popup. The popup only reads the
// records. GUI thread only.

#include <QFrame>
#include <QString>

#include <string>
#include <vector>

class QTreeWidget;

namespace views {

// One application record of a project's card profile.
struct AppInstanceRecord
{
    std::string oid;
    std::string type; // "CM", "GPSD", "GPApp", "OtherApp"
    std::string name;
    std::string aid;
    std::string sdAid;
    std::string reserved; // not shown
    std::string description;
};

class CAppSDSelectDlg : public QFrame
{
    Q_OBJECT
public:
    // A hidden child of owner.
    explicit CAppSDSelectDlg(QWidget *owner);

    // The owner's records (they stay the owner's); the list follows them at the next FillList.
    void SetRecords(const std::vector<AppInstanceRecord> *records) { m_records = records; }
    // Rebuilds the rows from the CM and GPSD records, in record order; drops the selection.
    void FillList();
    // Selects the first row whose "Aid" is text exactly, row 0 when none is; nothing without rows.
    void SelectItemByText(const QString &text);
    // Reports the selected row: the chosen text becomes its "Aid" (empty for none), then
    // rowPicked(row).
    void TakeSelection();
    // Offers a choice for field: refills the rows, then selects aid when it is not empty, and
    // shows the popup beside the field (left edge at the field's right edge, tops level).
    void OfferChoice(QWidget *field, const QString &aid);

    QString ChosenText() const { return m_chosen; }
    QTreeWidget *List() const { return m_list; }

signals:
    void rowPicked(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PlaceBeside(QWidget *field);

    QString m_chosen;
    QTreeWidget *m_list = nullptr;
    const std::vector<AppInstanceRecord> *m_records = nullptr;
};

} // namespace views
