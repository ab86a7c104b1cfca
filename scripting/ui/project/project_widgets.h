#pragma once
// The pieces the new-project wizard's pages and dialogs share: the hex input hook of their OID
// and AID edits, their report lists, text conversions, the links that open the pickers, and the
// seam through which a modal dialog runs (replaced by tests). GUI thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CHyperLinkStatic;
class QDialog;
class QLineEdit;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace project_ui {

inline QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}
inline std::string S(const QString &text)
{
    return text.toStdString();
}

// Runs the hex input filter over edit after every key release, left-button release and edit by
// the user (a paste included): hex digits stay, a-f become A-F, the rest is dropped.
void InstallHexInputFilter(QLineEdit *edit);
// An edit that accepts at most maxLength typed characters.
QLineEdit *MakeEdit(QWidget *parent, int maxLength, bool readOnly = false);

// A report list: single selection, whole rows, grid lines, centred columns of the given widths.
QTreeWidget *MakeList(QWidget *parent, const std::vector<std::pair<const char *, int>> &columns);
// A row of "+" and "--" under a list; a button without a handler does nothing.
void AddListButtons(QVBoxLayout *layout, QWidget *parent, std::function<void()> add,
                    std::function<void()> remove);
// Runs click (may be empty) and doubleClick with the row of a clicked item.
void OnRowClicks(QTreeWidget *list, std::function<void(int)> click,
                 std::function<void(int)> doubleClick);
void AppendRow(QTreeWidget *list, const QStringList &cells);
void SetRowTexts(QTreeWidget *list, int row, const QStringList &cells);
QStringList RowTexts(const QTreeWidget *list, int row);
// The list's selection mark: the current row, -1 for none.
int SelectionMark(const QTreeWidget *list);

// A blue link with the hand cursor; clicked runs when it is clicked.
CHyperLinkStatic *MakeLink(const QString &text, QWidget *parent, std::function<void()> clicked);

// How a modal dialog of the wizard is run: QDialog::exec() unless a test installs a runner.
using DialogRunner = std::function<int(QDialog &dialog)>;
void SetDialogRunner(DialogRunner runner);
int RunDialog(QDialog &dialog);

// The folder browser ("Choose Directory", starting at start) and the CAP file dialog (starting
// in folder), through the program's file chooser; the empty text for Cancel.
QString ChooseFolder(QWidget *owner, const QString &start);
QString ChooseCapFile(QWidget *owner, const QString &folder);

} // namespace project_ui
