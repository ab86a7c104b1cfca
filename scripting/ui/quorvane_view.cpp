/*
 * Follows the caret of the base editor: caretMoved, raised by its key and mouse handlers,
 * refreshes both the status text and the word, while cursorPositionChanged refreshes the status
 * alone. The status is sent again even when it has not changed.
 */
#include "scripting/ui/quorvane_view.h"

#include "scripting/editor/editor_text.h"
#include "scripting/editor/parse_rules.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>

CQuorvaneView::CQuorvaneView(QWidget *parent) : CSynEditView(parent)
{
    // The real language is set once the file is loaded.
    SetLanguage(LanguageIdFromName("RUVI"));
    connect(this, &CSynEditView::caretMoved, this, [this] {
        UpdateCaretStatus();
        GetWordAtCaret();
    });
    // A selection made by a command (find, replace) shows in the status too.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdateCaretStatus(); });
}

QString CQuorvaneView::UpdateCaretStatus()
{
    const QTextCursor cur = textCursor();
    // Line and column are counted from zero here: a selection from column 3 to 8 of the first line
    // passes 0, 3 and 5.
    const QTextBlock block = document()->findBlock(cur.selectionStart());
    const int kind = editor::ScriptFileKind(U16(m_fileName));
    const QString text = QString::fromStdString(
        editor::CaretStatusText(kind, block.blockNumber(), cur.selectionStart() - block.position(),
                                cur.selectionEnd() - cur.selectionStart()));
    emit caretStatus(text);
    return text;
}

QString CQuorvaneView::GetWordAtCaret()
{
    const QTextCursor cur = textCursor();
    QString word;
    const QTextBlock endBlock = document()->findBlock(cur.selectionEnd());
    // A selection across lines is not taken as a word; the word at its end is looked up instead.
    if (cur.hasSelection() && document()->findBlock(cur.selectionStart()) == endBlock) {
        word = cur.selectedText();
    } else {
        const QString line = endBlock.text();
        word = QString::fromStdU16String(
            editor::WordAt(U16(line), cur.selectionEnd() - endBlock.position()));
    }
    if (!word.isEmpty())
        emit caretWord(word);
    return word;
}

void CQuorvaneView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_contextActions.isEmpty()) {
        CSynEditView::contextMenuEvent(event);
        return;
    }
    // The menu borrows the actions and does not delete them when it goes at the end of this call.
    QMenu menu(this);
    for (QAction *action : m_contextActions) {
        if (action)
            menu.addAction(action);
        else
            menu.addSeparator();
    }
    menu.exec(event->globalPos());
}
