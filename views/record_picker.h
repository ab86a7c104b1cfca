#pragma once
// The popup lists of the new-project dialogs: a borderless list raised over its owner beside the
// link or field it serves. It is a child widget of the owner rather than a window of its own,
// because a client cannot place its own top-level windows everywhere (Wayland). A click on a row,
// or the release of a key in the list, reports the row by rowPicked (-1 when none is selected); a
// double-click or Enter also hides the popup, and so does a mouse press anywhere outside the
// popup and the link it was offered for. The popup only reads the rows it is given. GUI thread
// only.

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QTreeWidget;

namespace views {

// A report list of the pickers and the project pages: single selection of whole rows, grid
// lines, centred headings of the given widths.
QTreeWidget *MakeRecordList(QWidget *parent,
                            const std::vector<std::pair<const char *, int>> &columns);

class CRecordPicker : public QFrame
{
    Q_OBJECT
public:
    // Columns: heading and width; keyColumn: the column SelectItemByText and the chosen text use.
    CRecordPicker(QWidget *owner, const std::vector<std::pair<const char *, int>> &columns,
                  int keyColumn, QSize size);
    ~CRecordPicker() override;

    // Rebuilds the rows (one text per column, centred); drops the selection.
    void SetRows(const std::vector<QStringList> &rows);
    // Selects the first row whose key column is text exactly, row 0 when none is (nothing
    // without rows), and scrolls the row thirteen places below it into view.
    void SelectItemByText(const QString &text);
    // Reports the selected row: the chosen text becomes its key column (empty for none), then
    // rowPicked(row).
    void TakeSelection();
    // Shows the popup beside anchor (left edge at its right edge, tops level, moved left or up
    // as far as it must to stay inside its owner) with the row of text selected when text is not
    // empty; the caller has set the rows.
    void ShowBeside(QWidget *anchor, const QString &text);

    QString ChosenText() const { return m_chosen; }
    QTreeWidget *List() const { return m_list; }

signals:
    void rowPicked(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class OutsideClickWatcher;

    QString m_chosen;
    QTreeWidget *m_list = nullptr;
    int m_keyColumn;
    QSize m_size;
    QPointer<QWidget> m_anchor;
    OutsideClickWatcher *m_outside;
};

} // namespace views
