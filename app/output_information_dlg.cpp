/*
 * Builds the two-page log pane and the text helpers it is made of. Text enters through the append
 * and replace methods, which strip carriage returns first, and leaves through the save path, which
 * asks the replaceable chooser for a file name. The boxes have no menu of their own: an event
 * filter on them catches right clicks and some keys and leads to clear and save. Caret moves in
 * the Console box go out as a signal.
 */
#include "app/output_information_dlg.h"

#include "controls/cool_tab_ctrl.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace pane_text {

// Removes each "\r", not just those before "\n": "a\r\nb" becomes "a\nb", and "a\rb" becomes "ab".
QString ForDisplay(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char('\r'));
    return out;
}

// The position is the start of the selection, wherever the caret itself is. Selecting offsets 3 to
// 8 of the first line gives "Ln:1,Col:4,Sel:5"; with no selection, start and end are both the
// caret and Sel is 0.
QString CaretStatus(const QPlainTextEdit *box)
{
    const QTextCursor cursor = box->textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    QTextCursor start(box->document());
    start.setPosition(cursor.selectionStart());
    const int line = start.blockNumber();
    const int col = start.positionInBlock();
    return QStringLiteral("Ln:%1,Col:%2,Sel:%3").arg(line + 1).arg(col + 1).arg(selected);
}

QString ChooseSavePath(QWidget *parent, const QString &defaultName)
{
    return QFileDialog::getSaveFileName(parent, QString(), defaultName,
                                        QStringLiteral("*.txt (*.TXT *.txt)"));
}

// The text is written in the local 8-bit encoding, so a character it lacks is not kept. An
// existing file is emptied on opening, and a short write also counts as failure.
bool WriteBoxText(const QPlainTextEdit *box, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = box->toPlainText().toLocal8Bit();
    return file.write(bytes) == bytes.size();
}

// A cursor of its own does the insertion, so text the user has selected is not replaced. Read-only
// stops the user's typing, not edits made through a cursor.
void AppendAtEnd(QPlainTextEdit *box, const QString &text)
{
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ForDisplay(text));
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

} // namespace pane_text

namespace {
QPlainTextEdit *makeLogBox(QWidget *parent, const char *name)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    return box;
}
} // namespace

COutputInformationDlg::COutputInformationDlg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OutputInformation"));
    m_wndTab = new CCoolTabCtrl(this);
    m_wndTab->Create(CCoolTabCtrl::kBottom, rect(), this, kTabCtrlId);
    m_editBuild = makeLogBox(m_wndTab, "Build");
    m_editConsole = makeLogBox(m_wndTab, "Console");
    m_wndTab->AddPage(m_editBuild, QStringLiteral("  Build  "));
    m_wndTab->AddPage(m_editConsole, QStringLiteral("  Console  "));
    m_wndTab->UpdateTabs();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_wndTab);

    // Key presses arrive at the box and mouse presses at its viewport, so both need the filter. It
    // looks at both boxes on every event, which is why it is installed after both exist.
    for (QPlainTextEdit *box : {m_editBuild, m_editConsole}) {
        box->installEventFilter(this);
        box->viewport()->installEventFilter(this);
    }
    // Either signal can come without the other: dropping a selection may leave the caret in place,
    // and a plain caret move selects nothing. The Build box reports no caret.
    connect(m_editConsole, &QPlainTextEdit::cursorPositionChanged, this,
            &COutputInformationDlg::UpdateCaretStatus);
    connect(m_editConsole, &QPlainTextEdit::selectionChanged, this,
            &COutputInformationDlg::UpdateCaretStatus);
    m_chooseSavePath = &pane_text::ChooseSavePath;
}

void COutputInformationDlg::OnAppendConsole(const QString &text)
{
    pane_text::AppendAtEnd(m_editConsole, text);
}

void COutputInformationDlg::ShowConsolePage()
{
    SetActivePage(kConsolePage);
    OnOutputCommand(kOutputCommandRelayout);
}

void COutputInformationDlg::SetActivePage(int page)
{
    m_wndTab->SetActivePage(page);
}

int COutputInformationDlg::ActivePage() const
{
    return m_wndTab->GetActivePage();
}

int COutputInformationDlg::OnOutputCommand(int wParam)
{
    if (wParam == kOutputCommandRelayout)
        m_wndTab->UpdateTabs();
    return 0;
}

void COutputInformationDlg::SetBuildText(const QString &text)
{
    m_editBuild->setPlainText(pane_text::ForDisplay(text));
}

QString COutputInformationDlg::BuildText() const
{
    return m_editBuild->toPlainText();
}

QString COutputInformationDlg::ConsoleText() const
{
    return m_editConsole->toPlainText();
}

void COutputInformationDlg::OnClear(QPlainTextEdit *box)
{
    if (box == m_editBuild || box == m_editConsole)
        box->clear();
}

// False covers an unknown box, an empty one, a cancelled dialog and a failed write alike; a caller
// cannot tell them apart.
bool COutputInformationDlg::OnSave(QPlainTextEdit *box)
{
    QString defaultName;
    if (box == m_editBuild)
        defaultName = QStringLiteral("Build.txt");
    else if (box == m_editConsole)
        defaultName = QStringLiteral("Log.txt");
    else
        return false;
    if (box->toPlainText().isEmpty())
        return false;
    const QString path = m_chooseSavePath(this, defaultName);
    if (path.isEmpty())
        return false;
    return pane_text::WriteBoxText(box, path);
}

void COutputInformationDlg::UpdateCaretStatus()
{
    emit caretStatusChanged(pane_text::CaretStatus(m_editConsole));
}

void COutputInformationDlg::ShowContextMenu(QPlainTextEdit *box, const QPoint &globalPos)
{
    QMenu menu(this);
    QAction *clear = menu.addAction(QStringLiteral("clear"));
    QAction *save = menu.addAction(QStringLiteral("save"));
    // exec waits for the choice and returns null when the menu is dismissed, which matches neither
    // action.
    QAction *chosen = menu.exec(globalPos);
    if (chosen == clear)
        OnClear(box);
    else if (chosen == save)
        OnSave(box);
}

bool COutputInformationDlg::eventFilter(QObject *watched, QEvent *event)
{
    QPlainTextEdit *box = nullptr;
    for (QPlainTextEdit *b : {m_editBuild, m_editConsole})
        if (watched == b || watched == b->viewport())
            box = b;
    if (!box)
        return QWidget::eventFilter(watched, event);
    // Enter and Escape stop here, so neither the box nor a parent window acts on them.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            return true;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // The press is swallowed below, so the box has to be given the focus by hand; its
        // selection stays as it was.
        box->setFocus();
        ShowContextMenu(box, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
