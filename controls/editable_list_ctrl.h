#pragma once
// The report list of the card views: rows coloured by their item data (0 black on white, 1 white
// on red, 2 white on blue, 3 white on grey), optional check boxes that keep a checked row's data
// at 3 and an unchecked row's at 0 however the check changes, a click that tells the parent (and
// optionally toggles the row), and a read-only in-place editor for copying a cell.
// GUI thread only.

#include <QColor>
#include <QString>
#include <QTreeWidget>

class CCustomEdit;

class CEditAbleListCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int kEditorId = 101;
    static constexpr qintptr kCheckedData = 3;
    static constexpr qintptr kUncheckedData = 0;

    explicit CEditAbleListCtrl(QWidget *parent = nullptr, int controlId = 0);

    int ControlId() const { return m_id; }
    void SetControlId(int id) { m_id = id; }
    void SetCheckBoxMode(bool on);
    void SetClickToggleCheck(bool on) { m_bClickToggle = on; }
    // Once only: the editor (hidden until a double-click), with the 9-point sans-serif font.
    void CreateInPlaceEdit();
    // Makes the editor read-only; nothing before it exists.
    void SetEditReadOnly();
    CCustomEdit *InPlaceEdit() const { return m_pEdit; }

    // Checked rows; 0 when check-box mode is off.
    int GetCheckedCount() const;
    // The column's text of the n-th checked row (0-based, list order); "" when check-box mode is
    // off, the column is not one of the header's, or fewer than n + 1 rows are checked.
    QString GetCheckedItemText(int n, int column) const;

    // The list-control operations the views use; rows and columns are 0-based.
    int InsertColumn(int column, const QString &heading, int width);
    int InsertItem(int row, const QString &text);
    bool SetItemText(int row, int column, const QString &text);
    QString GetItemText(int row, int column) const;
    bool SetItemData(int row, qintptr itemData);
    qintptr GetItemData(int row) const;
    bool SetCheck(int row, bool checked);
    bool GetCheck(int row) const;
    int GetItemCount() const { return topLevelItemCount(); }
    bool DeleteItem(int row);
    void DeleteAllItems() { clear(); }

    // The colours of a row's item data; false for values that keep the list's colours.
    static bool RowColours(qintptr data, QColor &text, QColor &background);
    // The colours a row is drawn in.
    QColor RowTextColour(int row) const;
    QColor RowBackgroundColour(int row) const;
    // Where a row's check box lies, in viewport coordinates.
    QRect CheckBoxRect(int row) const;

signals:
    // WM_USER+108: a left click in the list, with the list's id.
    void listClicked(int controlId);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void OnItemChanged(QTreeWidgetItem *item, int column);
    void ShowEditor(int row, int column);

    CCustomEdit *m_pEdit = nullptr;
    int m_id = 0;
    bool m_bCheckBoxMode = false;
    bool m_bClickToggle = false;
};
