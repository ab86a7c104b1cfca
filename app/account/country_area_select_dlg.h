#pragma once
// The country and area picker: a popup list over the country table (short name, full name; the
// short name again where the table has no full name), owned by the dialog that shows it next to
// its "Select" label. A click or a key released in the list reports the current row with
// countrySelected; a double click or Enter also hides the popup. The popup closes by itself on a
// click outside it. GUI thread only.

#include <QFrame>
#include <QString>

class QTableWidget;
class QWidget;

class CCountryAreaSelectDlg : public QFrame
{
    Q_OBJECT
public:
    // Rows from the row that SelectByCode finds down to the one kept in view below it.
    static constexpr int kScrollAhead = 13;

    explicit CCountryAreaSelectDlg(QWidget *parent = nullptr);

    // Selects and focuses the row of that numeric code and scrolls it near the top; a code that is
    // in none of the rows selects nothing.
    void SelectByCode(const QString &code);
    // Shows the popup with its top-left corner at the top-right corner of label, moved back onto
    // the screen where it would stand out of it.
    void ShowBeside(QWidget *label);
    // The list's current row into the selected names and code, then countrySelected.
    void TakeSelection();

    QTableWidget *List() const { return m_list; }
    const QString &SelectedShortName() const { return m_strShortName; }
    const QString &SelectedFullName() const { return m_strFullName; }
    const QString &SelectedCode() const { return m_strCode; }

signals:
    // The chosen row of the country table, 0..243.
    void countrySelected(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableWidget *m_list = nullptr;
    QString m_strShortName, m_strFullName, m_strCode;
};
