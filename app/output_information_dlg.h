#pragma once
// The Output pane: a tab strip along the bottom with the read-only "Build" and "Console" boxes.
// Console receives every OutputLog line; Build the headers and messages of compiling and running.
// Everything here runs on the GUI thread.

#include <QString>
#include <QWidget>

#include <functional>

class CCoolTabCtrl;
class QPlainTextEdit;

class COutputInformationDlg : public QWidget
{
    Q_OBJECT
public:
    enum Page { kBuildPage = 0, kConsolePage = 1 };
    static constexpr int kTabCtrlId = 129;
    static constexpr int kOutputCommandRelayout = 2;

    explicit COutputInformationDlg(QWidget *parent = nullptr);

    // Appends text (which carries its own line ends) to the Console box and scrolls to the end.
    void OnAppendConsole(const QString &text);
    // The Console-to-front pair that card operations run before they start.
    void ShowConsolePage();
    void SetActivePage(int page);
    int ActivePage() const;
    // WM_USER+1999: wParam 2 lays the tab strip out again; any other value does nothing.
    int OnOutputCommand(int wParam);

    // Replaces the whole Build text (the compile and run workers go through gui::send).
    void SetBuildText(const QString &text);
    QString BuildText() const;
    QString ConsoleText() const;

    // Context-menu commands on one of the two boxes; anything else is ignored.
    void OnClear(QPlainTextEdit *box);
    // Asks for a path (pre-filled "Build.txt" or "Log.txt") and writes the box's text; an empty box
    // opens no dialog. Returns true when a file was written.
    bool OnSave(QPlainTextEdit *box);

    QPlainTextEdit *BuildBox() const { return m_editBuild; }
    QPlainTextEdit *ConsoleBox() const { return m_editConsole; }
    CCoolTabCtrl *TabCtrl() const { return m_wndTab; }

    // Replaces the save-as dialog (tests); given the default name, returns the chosen path or "".
    using SavePathChooser = std::function<QString(QWidget *parent, const QString &defaultName)>;
    void SetSavePathChooser(SavePathChooser chooser) { m_chooseSavePath = std::move(chooser); }

signals:
    // "Ln:%d,Col:%d,Sel:%d" of the Console box's caret, for the status bar.
    void caretStatusChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateCaretStatus();
    void ShowContextMenu(QPlainTextEdit *box, const QPoint &globalPos);

    CCoolTabCtrl *m_wndTab = nullptr;
    QPlainTextEdit *m_editBuild = nullptr;
    QPlainTextEdit *m_editConsole = nullptr;
    SavePathChooser m_chooseSavePath;
};

// Shared by the Output and APDU Controller panes.
namespace pane_text {
// Text as the log functions write it ("\r\n" line ends) for a text box.
QString ForDisplay(const QString &text);
// "Ln:%d,Col:%d,Sel:%d" of a box's caret and selection, 1-based line and column.
QString CaretStatus(const QPlainTextEdit *box);
// The save-as dialog with the "*.txt" filter.
QString ChooseSavePath(QWidget *parent, const QString &defaultName);
// Writes the box's plain text to path; false when it cannot be written.
bool WriteBoxText(const QPlainTextEdit *box, const QString &path);
// Appends text at the end of a read-only box and keeps the view at the bottom.
void AppendAtEnd(QPlainTextEdit *box, const QString &text);
} // namespace pane_text
