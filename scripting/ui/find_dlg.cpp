/*
 * Two modeless dialogs search and replace in whichever editor view is active at the moment of the
 * click. Each reads its controls into members, asks the callback for the view and hands the work
 * to SearchInView or, for Replace All, to a match list. Options are kept in the profile as they
 * are clicked, while the window position is written on destruction. The view is looked up afresh
 * for each action and may be null, so no pointer to it is kept between actions.
 */
#include "scripting/ui/find_dlg.h"

#include "app/message_box.h"
#include "controls/flat_check_box.h"
#include "controls/mru_combo_box.h"
#include "platform/profile/app_profile.h"
#include "scripting/ui/syn_edit_view.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The section and key are joined as "section/key", the form in which QSettings addresses a value
// inside a group.
QVariant Read(const char *section, const char *key, const QVariant &def)
{
    return profile::Open()->value(
        QStringLiteral("%1/%2").arg(QLatin1String(section), QLatin1String(key)), def);
}

void Write(const char *section, const char *key, const QVariant &value)
{
    profile::Open()->setValue(
        QStringLiteral("%1/%2").arg(QLatin1String(section), QLatin1String(key)), value);
}

void SetUpMru(CMRUComboBox *combo, const char *section)
{
    // LoadMRU takes no arguments, so the key and the value format have to be in place before it
    // runs.
    combo->SetMRURegKey(QString::fromLatin1(section));
    combo->SetMRUValueFormat(QStringLiteral("File #%d"));
    combo->SetAutoRefresh(true);
    combo->SetAutoSave(true);
    combo->LoadMRU();
    combo->RefreshCtrl();
}

CSynEditView *ActiveView(const ActiveViewFn &activeView)
{
    return activeView ? activeView() : nullptr;
}

// The caret ends up behind the range and the anchor at its start, so selectionStart gives the
// start of the match to the next search.
void SelectRange(CSynEditView *view, int start, int length)
{
    QTextCursor cur = view->textCursor();
    cur.setPosition(start);
    cur.setPosition(start + length, QTextCursor::KeepAnchor);
    view->setTextCursor(cur);
}

// Keeps a dialog's position in the profile ("left", "top" read and written; "right", "bottom"
// written).
void RestorePosition(QDialog *dialog, const char *section)
{
    dialog->move(Read(section, "left", 114).toInt(), Read(section, "top", 91).toInt());
}

void StorePosition(const QDialog *dialog, const char *section)
{
    // The frame geometry is used because QWidget::move places the window's outer frame; the client
    // rectangle would shift the dialog by its title bar each time it is restored.
    const QRect r = dialog->frameGeometry();
    Write(section, "left", r.left());
    Write(section, "top", r.top());
    // QRect::right is the last column inside, so one is added to store the outer edge: left 100
    // with width 300 gives 399 and stores 400.
    Write(section, "right", r.right() + 1);
    Write(section, "bottom", r.bottom() + 1);
}

// Enter: a click of Close when it has the focus, else the dialog's search. False for other keys.
bool HandleEnter(const QDialog *dialog, const QKeyEvent *event, QPushButton *close,
                 const std::function<void()> &search)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Close keeps its usual meaning when reached with Tab; from any other control Enter searches.
    if (dialog->focusWidget() == close)
        close->click();
    else
        search();
    return true;
}

// A click of an option stores value() under section/key.
void StoreOnClick(QDialog *dialog, QAbstractButton *button, const char *section, const char *key,
                  std::function<int()> value)
{
    // The clicked signal comes from the user and not from setChecked, so filling the controls
    // writes nothing to the profile. The lambda keeps section and key as bare pointers, so callers
    // must pass string literals or others that outlive the dialog.
    QObject::connect(button, &QAbstractButton::clicked, dialog,
                     [section, key, value = std::move(value)] { Write(section, key, value()); });
}

// The search text is selected whenever a dialog is shown, so typing replaces it.
void SelectSearchText(CMRUComboBox *combo)
{
    combo->setFocus();
    combo->lineEdit()->selectAll();
}

} // namespace

// Finds the next match from the current selection, selects it and returns true; false means no
// view, an empty needle or a user who declined to go on. Both dialogs use it, with boxParent
// owning the question box.
bool SearchInView(CSynEditView *view, const QString &needle, bool down, editor::FindOptions o,
                  QWidget *boxParent, const QString &caption)
{
    if (!view || needle.isEmpty())
        return false;
    // The plain text has one character for each block break, so an offset found in it serves
    // directly as a cursor position.
    const QString text = view->toPlainText();
    const int selStart = view->textCursor().selectionStart();
    // Starting one past the selection's start keeps a match that is already selected from being
    // found again: with a match at 10 selected, the forward search begins at 11.
    int at = down ? editor::FindForward(U16(text), U16(needle), selStart + 1, o)
                  : editor::FindBackward(U16(text), U16(needle), selStart - 1, o);
    // The question returns after each Yes that finds nothing, so for a needle that is nowhere in
    // the text the loop ends only when the user answers otherwise.
    while (at < 0) {
        const QString question =
            down ? QStringLiteral("Cannot find the string: \"%1\", search again from the "
                                  "beginning?")
                       .arg(needle)
                 : QStringLiteral("Cannot find the string: \"%1\", search again from the end?")
                       .arg(needle);
        if (msgbox::Show(boxParent, question, caption, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return false;
        // Again over the whole text, its first (last) character included.
        at = down ? editor::FindForward(U16(text), U16(needle), 0, o)
                  : editor::FindBackward(U16(text), U16(needle), int(text.size()), o);
    }
    // The needle is matched literally, so its own length is the length of the match.
    SelectRange(view, at, int(needle.size()));
    return true;
}

// Builds the controls, then loads the stored state, and connects the signals last. The direction
// is stored as 1 for down and 0 for up, with down as the default.
CFindDlg::CFindDlg(ActiveViewFn activeView, QWidget *parent)
    : QDialog(parent), m_activeView(std::move(activeView)), m_cmbFind(new CMRUComboBox(this)),
      m_wholeWord(new CFlatCheckBox(QStringLiteral("Match &whole word only"), this)),
      m_case(new CFlatCheckBox(QStringLiteral("Match &case"), this)),
      m_up(new QRadioButton(QStringLiteral("&Up"), this)),
      m_down(new QRadioButton(QStringLiteral("&Down"), this)),
      m_find(new QPushButton(QStringLiteral("&Find"), this)),
      m_close(new QPushButton(QStringLiteral("&Close"), this))
{
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    m_cmbFind->setObjectName(QStringLiteral("FindWhat"));
    auto *grid = new QGridLayout(this);
    auto *label = new QLabel(QStringLiteral("Fi&nd What:"), this);
    label->setBuddy(m_cmbFind);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_cmbFind, 0, 1);
    grid->addWidget(m_find, 0, 2);
    grid->addWidget(m_wholeWord, 1, 0, 1, 2);
    grid->addWidget(m_close, 1, 2);
    grid->addWidget(m_case, 2, 0);
    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto *dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(m_up);
    dirLayout->addWidget(m_down);
    grid->addWidget(direction, 2, 1);
    // An auto-default button would take Enter for itself; with this off, the key reaches
    // keyPressEvent and HandleEnter decides.
    m_find->setAutoDefault(false);
    m_close->setAutoDefault(false);

    RestorePosition(this, "CFind");
    SetUpMru(m_cmbFind, "cmbFind MRU");
    // The values go into the members first and reach the controls through FillControls, after the
    // list has been loaded.
    m_bWholeWord = Read("CFindDlg", "WholeWord", 0).toInt() != 0;
    m_bCase = Read("CFindDlg", "Case", 0).toInt() != 0;
    m_strFind = Read("CFindDlg", "str", QString()).toString();
    FillControls();
    (Read("CFindDlg", "Direction", 1).toInt() == 1 ? m_down : m_up)->setChecked(true);

    connect(m_find, &QPushButton::clicked, this, &CFindDlg::OnFind);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // ReadControls brings all members up to date, not just this one. SetCaretWord depends on that,
    // as it writes the members back to the check boxes.
    StoreOnClick(this, m_wholeWord, "CFindDlg", "WholeWord", [this] {
        ReadControls();
        return int(m_bWholeWord);
    });
    StoreOnClick(this, m_case, "CFindDlg", "Case", [this] {
        ReadControls();
        return int(m_bCase);
    });
    // Both buttons write the same key, so whichever is clicked leaves the direction now in force.
    StoreOnClick(this, m_up, "CFindDlg", "Direction", [this] { return m_up->isChecked() ? 0 : 1; });
    StoreOnClick(this, m_down, "CFindDlg", "Direction",
                 [this] { return m_down->isChecked() ? 1 : 0; });
}

// The position is saved when the dialog is destroyed, not each time it is closed.
CFindDlg::~CFindDlg()
{
    StorePosition(this, "CFind");
}

// Copies the controls to the members; FillControls goes the other way. Call this before using a
// member, since typing in the box does not update it.
void CFindDlg::ReadControls()
{
    m_bCase = m_case->isChecked();
    m_bWholeWord = m_wholeWord->isChecked();
    m_strFind = m_cmbFind->currentText();
}

void CFindDlg::FillControls()
{
    m_case->setChecked(m_bCase);
    m_wholeWord->setChecked(m_bWholeWord);
    m_cmbFind->setEditText(m_strFind);
}

// Puts the given word in as the next search text without searching and without adding it to the
// list.
void CFindDlg::SetCaretWord(const QString &word)
{
    m_strFind = word;
    FillControls();
}

// Searches once in the chosen direction. An empty text does nothing.
void CFindDlg::OnFind()
{
    ReadControls();
    if (m_strFind.isEmpty())
        return;
    // The list and the profile are updated before the view is looked up, so the text is remembered
    // even when no editor is open. The edit text is set again because the list has just changed
    // beneath it.
    m_cmbFind->AddToMRU(m_strFind);
    m_cmbFind->setEditText(m_strFind);
    Write("CFindDlg", "str", m_strFind);
    CSynEditView *view = ActiveView(m_activeView);
    if (!view)
        return;
    // The options are given in the order case, whole word. On a match the view gets the focus
    // within its own window, and the dialog's window is then made active again, so the user can go
    // on searching.
    if (SearchInView(view, m_strFind, m_down->isChecked(), {m_bCase, m_bWholeWord}, this, {}))
        view->setFocus();
    activateWindow();
}

void CFindDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SelectSearchText(m_cmbFind);
}

void CFindDlg::keyPressEvent(QKeyEvent *event)
{
    // Keys other than Enter go to QDialog, which closes the dialog on Escape.
    if (!HandleEnter(this, event, m_close, [this] { OnFind(); }))
        QDialog::keyPressEvent(event);
}

// Set up like CFindDlg, with a second list for the replacement and a scope choice in place of a
// direction. The scope is stored as 1 for the selection and 0 for the whole file.
CReplaceDlg::CReplaceDlg(ActiveViewFn activeView, QWidget *parent)
    : QDialog(parent), m_activeView(std::move(activeView)), m_cmbFind(new CMRUComboBox(this)),
      m_cmbReplace(new CMRUComboBox(this)),
      m_wholeWord(new CFlatCheckBox(QStringLiteral("Match &whole word only"), this)),
      m_case(new CFlatCheckBox(QStringLiteral("Match &case"), this)),
      m_selection(new QRadioButton(QStringLiteral("&Selection"), this)),
      m_wholeFile(new QRadioButton(QStringLiteral("Whole &File"), this)),
      m_replaceAll(new QPushButton(QStringLiteral("&Replace All"), this)),
      m_replace(new QPushButton(QStringLiteral("&Replace"), this)),
      m_findNext(new QPushButton(QStringLiteral("&Find Next"), this)),
      m_close(new QPushButton(QStringLiteral("&Close"), this))
{
    setWindowTitle(QStringLiteral("Replace"));
    setModal(false);
    auto *grid = new QGridLayout(this);
    auto *findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    findLabel->setBuddy(m_cmbFind);
    auto *replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    replaceLabel->setBuddy(m_cmbReplace);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_cmbFind, 0, 1);
    grid->addWidget(m_findNext, 0, 2);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(m_cmbReplace, 1, 1);
    grid->addWidget(m_replace, 1, 2);
    grid->addWidget(m_wholeWord, 2, 0, 1, 2);
    grid->addWidget(m_replaceAll, 2, 2);
    grid->addWidget(m_case, 3, 0, 1, 2);
    grid->addWidget(m_close, 3, 2);
    auto *scope = new QGroupBox(QStringLiteral("Replace in"), this);
    auto *scopeLayout = new QHBoxLayout(scope);
    scopeLayout->addWidget(m_selection);
    scopeLayout->addWidget(m_wholeFile);
    grid->addWidget(scope, 4, 0, 1, 2);
    // As in the find dialog, Enter is left to keyPressEvent.
    for (QPushButton *b : {m_replaceAll, m_replace, m_findNext, m_close})
        b->setAutoDefault(false);

    RestorePosition(this, "CReplace");
    SetUpMru(m_cmbFind, "Replace_cmb1 MRU");
    SetUpMru(m_cmbReplace, "Replace_cmb2 MRU");
    m_bWholeWord = Read("CReplace", "word", 0).toInt() != 0;
    m_bCase = Read("CReplace", "case", 0).toInt() != 0;
    m_strFind = Read("CReplace", "cmb1string", QString()).toString();
    m_strReplace = Read("CReplace", "cmb2string", QString()).toString();
    FillControls();
    (Read("CReplace", "Selection", 0).toInt() == 1 ? m_selection : m_wholeFile)->setChecked(true);
    // Text on the clipboard is the first search text.
    const QString clip = QApplication::clipboard()->text();
    // This replaces the stored search text, which stays in use only while the clipboard holds no
    // text.
    if (!clip.isEmpty()) {
        m_strFind = clip;
        FillControls();
    }

    connect(m_findNext, &QPushButton::clicked, this, &CReplaceDlg::OnFindNext);
    connect(m_replace, &QPushButton::clicked, this, &CReplaceDlg::OnReplace);
    connect(m_replaceAll, &QPushButton::clicked, this, &CReplaceDlg::OnReplaceAll);
    connect(m_close, &QPushButton::clicked, this, &CReplaceDlg::reject);
    StoreOnClick(this, m_wholeWord, "CReplace", "word", [this] {
        ReadControls();
        return int(m_bWholeWord);
    });
    StoreOnClick(this, m_case, "CReplace", "case", [this] {
        ReadControls();
        return int(m_bCase);
    });
    StoreOnClick(this, m_selection, "CReplace", "Selection",
                 [this] { return m_selection->isChecked() ? 1 : 0; });
    StoreOnClick(this, m_wholeFile, "CReplace", "Selection",
                 [this] { return m_wholeFile->isChecked() ? 0 : 1; });
    // The dialog is modeless, so the selection in the editor can change at any time; a timer polls
    // it. The direct call sets the buttons right before the first tick.
    connect(&m_timer, &QTimer::timeout, this, &CReplaceDlg::OnScopeTimer);
    m_timer.start(kScopeTimerMs);
    OnScopeTimer();
}

// Stops the polling before the position is stored and the controls go away.
CReplaceDlg::~CReplaceDlg()
{
    m_timer.stop();
    StorePosition(this, "CReplace");
}

void CReplaceDlg::ReadControls()
{
    m_bCase = m_case->isChecked();
    m_bWholeWord = m_wholeWord->isChecked();
    m_strFind = m_cmbFind->currentText();
    m_strReplace = m_cmbReplace->currentText();
}

void CReplaceDlg::FillControls()
{
    m_case->setChecked(m_bCase);
    m_wholeWord->setChecked(m_bWholeWord);
    m_cmbFind->setEditText(m_strFind);
    m_cmbReplace->setEditText(m_strReplace);
}

void CReplaceDlg::AddToLists()
{
    m_cmbFind->AddToMRU(m_strFind);
    m_cmbFind->setEditText(m_strFind);
    // An empty replacement is valid and deletes the matches, but it is not worth an entry in the
    // list.
    if (!m_strReplace.isEmpty()) {
        m_cmbReplace->AddToMRU(m_strReplace);
        m_cmbReplace->setEditText(m_strReplace);
    }
}

// The common start of the three actions: reads the controls, refuses an empty search text and
// records both texts. After true the members match what the dialog shows.
bool CReplaceDlg::TakeFindText()
{
    ReadControls();
    if (m_strFind.isEmpty())
        return false;
    AddToLists();
    return true;
}

void CReplaceDlg::SetCaretWord(const QString &word)
{
    m_strFind = word;
    // Only this box is set. FillControls would also write back m_strReplace and so undo a
    // replacement typed since the last ReadControls.
    m_cmbFind->setEditText(m_strFind);
}

// Keeps the scope and the buttons in step with the editor. Replace and Find Next move the
// selection, so they are off while the selection is the scope to work in.
void CReplaceDlg::OnScopeTimer()
{
    const bool wholeFile = m_wholeFile->isChecked();
    m_replace->setEnabled(wholeFile);
    m_findNext->setEnabled(wholeFile);
    CSynEditView *view = ActiveView(m_activeView);
    if (!view)
        return;
    // Without a selection that scope makes no sense, so the choice falls back to the whole file
    // and the two buttons come back at once instead of on the next tick. setChecked does not emit
    // clicked, so the stored preference stays as the user left it.
    if (!view->textCursor().hasSelection()) {
        m_selection->setEnabled(false);
        m_wholeFile->setChecked(true);
        m_replace->setEnabled(true);
        m_findNext->setEnabled(true);
    } else {
        m_selection->setEnabled(true);
    }
}

void CReplaceDlg::OnFindNext()
{
    // Enter calls this method directly, past the disabled button, so the scope has to be tested
    // here too.
    if (m_selection->isChecked())
        return;
    if (!TakeFindText())
        return;
    CSynEditView *view = ActiveView(m_activeView);
    if (!view)
        return;
    // This dialog has no direction choice and searches downwards.
    SearchInView(view, m_strFind, true, {m_bCase, m_bWholeWord}, this, {});
    activateWindow();
}

void CReplaceDlg::OnReplace()
{
    if (!TakeFindText())
        return;
    CSynEditView *view = ActiveView(m_activeView);
    if (!view)
        return;
    QTextCursor cur = view->textCursor();
    QString selected = cur.selectedText();
    // Only a selection that itself matches the search text under the current options is
    // overwritten. With anything else selected this click merely searches, so the user sees a
    // match before it is changed.
    if (editor::SelectionMatches(U16(selected), U16(m_strFind), {m_bCase, m_bWholeWord})) {
        cur.insertText(m_strReplace);
        view->setTextCursor(cur);
    }
    SearchInView(view, m_strFind, true, {m_bCase, m_bWholeWord}, this, {});
}

// Replaces the matches in the selection or the whole text without asking. The view is looked up
// first, so without one the lists stay as they are.
void CReplaceDlg::OnReplaceAll()
{
    CSynEditView *view = ActiveView(m_activeView);
    if (!view)
        return;
    if (!TakeFindText())
        return;
    QTextCursor cur = view->textCursor();
    const QString text = view->toPlainText();
    // The radio button alone is not enough: the selection may have gone since the last timer tick,
    // and then the whole text is used.
    const bool inSelection = m_selection->isChecked() && cur.hasSelection();
    const int begin = inSelection ? cur.selectionStart() : 0;
    const int end = inSelection ? cur.selectionEnd() : int(text.size());
    // The matches are collected from the unchanged text before any edit, so a replacement that
    // contains the search text is not matched again.
    const std::vector<int> starts =
        editor::MatchesInRange(U16(text), U16(m_strFind), begin, end, {m_bCase, m_bWholeWord});
    if (starts.empty())
        return;
    // One edit block: the whole replacement is one undo step. From the end, so earlier starts
    // stay valid.
    QTextCursor edit(view->document());
    edit.beginEditBlock();
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        edit.setPosition(*it);
        edit.setPosition(*it + int(m_strFind.size()), QTextCursor::KeepAnchor);
        edit.insertText(m_strReplace);
    }
    edit.endEditBlock();
    if (inSelection) {
        // Keeps the same stretch selected although its length changed. With a selection from 10 to
        // 30 and three matches of 3 characters replaced by 5, the new end is 30 + 3 * 2 = 36. The
        // start needs no correction, as no edit lies before it.
        const int newEnd =
            end + int(starts.size()) * (int(m_strReplace.size()) - int(m_strFind.size()));
        cur.setPosition(begin);
        cur.setPosition(newEnd, QTextCursor::KeepAnchor);
        view->setTextCursor(cur);
    }
    view->setFocus();
    activateWindow();
}

void CReplaceDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SelectSearchText(m_cmbFind);
}

void CReplaceDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter means Find Next here, so it does not change the text.
    if (!HandleEnter(this, event, m_close, [this] { OnFindNext(); }))
        QDialog::keyPressEvent(event);
}

// Stores both texts when the dialog is dismissed, whether by Close or Escape. The check boxes and
// the scope are not written here, because their clicks have stored them already.
void CReplaceDlg::reject()
{
    ReadControls();
    Write("CReplace", "cmb1string", m_strFind);
    Write("CReplace", "cmb2string", m_strReplace);
    QDialog::reject();
}
