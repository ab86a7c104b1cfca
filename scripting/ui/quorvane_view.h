#pragma once
// The script window's editor, a wrapper of CSynEditView that reports its caret ("Ln:%d,Col:%d,
// Sel:%d" in script and shell windows, empty in others) and the word under its caret after every
// key and mouse event, and offers the Edit menu as its context menu. GUI thread only.

#include "scripting/ui/syn_edit_view.h"

#include <QList>

class QAction;

class CQuorvaneView : public CSynEditView
{
    Q_OBJECT
public:
    explicit CQuorvaneView(QWidget *parent = nullptr);

    // The file name whose kind decides whether the caret status is shown.
    void SetFileName(const QString &name) { m_fileName = name; }
    QString FileName() const { return m_fileName; }

    // The caret status text for this window; also emitted as caretStatus.
    QString UpdateCaretStatus();
    // The selected text when the selection lies on one line, else the word around the selection
    // end; emitted as caretWord when not empty.
    QString GetWordAtCaret();

    // The entries of the context menu (the frame's Edit actions), in order; null is a separator.
    void SetContextActions(QList<QAction *> actions) { m_contextActions = std::move(actions); }

signals:
    void caretStatus(const QString &text);
    void caretWord(const QString &word);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString m_fileName;
    QList<QAction *> m_contextActions;
};
