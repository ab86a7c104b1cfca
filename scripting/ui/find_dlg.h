#pragma once
// The modeless Find and Replace dialogs of the script windows, and the one search routine that
// they and the frame's Find Next / Find Last share. Both dialogs work on the editor that
// activeView() returns (none: they do nothing), keep their options, texts and position in the
// profile ("CFind"/"CFindDlg" and "CReplace") and their recent texts in most-recently-used lists
// ("cmbFind MRU", shared with the toolbar's find box; "Replace_cmb1 MRU", "Replace_cmb2 MRU").
// GUI thread only.

#include "scripting/editor/editor_text.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

class CFlatCheckBox;
class CMRUComboBox;
class CSynEditView;
class QPushButton;
class QRadioButton;

using ActiveViewFn = std::function<CSynEditView *()>;

// Searches view for needle from its selection (down: from one after the selection start; up:
// from one before it) and selects the match. Without a match it asks "Cannot find the string:
// \"%s\", search again from the beginning?" (up: "... from the end?") and on Yes searches the
// whole text again from its first (last) character, asking again while nothing is found. True
// when a match was selected.
bool SearchInView(CSynEditView *view, const QString &needle, bool down, editor::FindOptions o,
                  QWidget *boxParent, const QString &caption);

class CFindDlg : public QDialog
{
    Q_OBJECT
public:
    CFindDlg(ActiveViewFn activeView, QWidget *parent);
    ~CFindDlg() override;

    // Button "&Find" and Enter.
    void OnFind();
    // Takes the word under the editor's caret as the search text.
    void SetCaretWord(const QString &word);

    bool m_bCase = false;
    bool m_bWholeWord = false;
    QString m_strFind;

    CMRUComboBox *FindCombo() const { return m_cmbFind; }
    CFlatCheckBox *CaseBox() const { return m_case; }
    CFlatCheckBox *WholeWordBox() const { return m_wholeWord; }
    QRadioButton *UpButton() const { return m_up; }
    QRadioButton *DownButton() const { return m_down; }
    QPushButton *CloseButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ReadControls();
    void FillControls();

    ActiveViewFn m_activeView;
    CMRUComboBox *m_cmbFind;
    CFlatCheckBox *m_wholeWord;
    CFlatCheckBox *m_case;
    QRadioButton *m_up;
    QRadioButton *m_down;
    QPushButton *m_find;
    QPushButton *m_close;
};

class CReplaceDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kScopeTimerMs = 250;

    CReplaceDlg(ActiveViewFn activeView, QWidget *parent);
    ~CReplaceDlg() override;

    // Button "&Find Next" and Enter (nothing while "&Selection" is checked).
    void OnFindNext();
    // Replaces the selection when it holds the search text, then finds the next match; with
    // another selection it only finds the next match.
    void OnReplace();
    // Replaces every match in the whole file, or every match lying in the selection (matches at
    // its edges included), as one undo step.
    void OnReplaceAll();
    // One step of the 250 ms scope timer.
    void OnScopeTimer();
    void SetCaretWord(const QString &word);

    bool m_bCase = false;
    bool m_bWholeWord = false;
    QString m_strFind;
    QString m_strReplace;

    CMRUComboBox *FindCombo() const { return m_cmbFind; }
    CMRUComboBox *ReplaceCombo() const { return m_cmbReplace; }
    QRadioButton *SelectionButton() const { return m_selection; }
    QRadioButton *WholeFileButton() const { return m_wholeFile; }
    QPushButton *ReplaceButton() const { return m_replace; }
    QPushButton *FindNextButton() const { return m_findNext; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void ReadControls();
    void FillControls();
    void AddToLists();
    // Reads the controls; with a search text, adds both texts to their lists. False without one.
    bool TakeFindText();

    ActiveViewFn m_activeView;
    CMRUComboBox *m_cmbFind;
    CMRUComboBox *m_cmbReplace;
    CFlatCheckBox *m_wholeWord;
    CFlatCheckBox *m_case;
    QRadioButton *m_selection;
    QRadioButton *m_wholeFile;
    QPushButton *m_replaceAll;
    QPushButton *m_replace;
    QPushButton *m_findNext;
    QPushButton *m_close;
    QTimer m_timer;
};
