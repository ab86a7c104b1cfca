/*
 * Extends QPlainTextEdit into a code editor with its own painting, gutter, blinking caret and
 * syntax colours. The constructor loads the settings and passes them through the setters, which
 * update rules, palette, font and margins; the destructor saves them. Painting drives the
 * colouring: paintEvent first colours pending blocks in sight, then draws their layouts with
 * selection, markers and caret. Key and mouse handlers end by raising caretMoved, so a derived
 * view can follow the caret.
 */
#include "scripting/ui/syn_edit_view.h"

#include "platform/profile/app_profile.h"
#include "scripting/editor/editor_text.h"
#include "scripting/editor/profile_reader_qt.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

QString FromU16(const std::u16string &s)
{
    return QString::fromStdU16String(s);
}

} // namespace

// Marks a block whose colours are not applied yet (its state may be unknown too).
class CUncolouredBlock final : public QTextBlockUserData
{
};

// Colours one block with the view's rules; the block state is the parser's line state. Every
// block ends with a hard line break, so only the block-comment flag carries into the next one
// (the markup languages keep their whole state). Blocks far from the visible rows are left
// uncoloured with an unknown state; when one comes into view the states above it are parsed
// (without colours) and the visible rows coloured, so opening a long file parses only what is
// shown and an edit recolours only until the states meet again.
class CSynHighlighter final : public QSyntaxHighlighter
{
public:
    static constexpr int kColouredMargin = 200; // rows coloured around the visible ones

    // Applies the colours of a block that only has its state.
    void Colour(const QTextBlock &block)
    {
        // The states above must be known first, because highlightBlock starts this block from the
        // state of the one before it.
        ComputeStatesBefore(block);
        // Only this block is forced; the lines after it follow the usual rule, so the states
        // below the rows in sight stay unknown and the pass stops there.
        m_forced = block.blockNumber();
        rehighlightBlock(block);
        // Back to no forced block, so later passes go by the distance from the visible rows again.
        m_forced = -1;
    }

    explicit CSynHighlighter(CSynEditView *view)
        : QSyntaxHighlighter(view->document()), m_view(view)
    {
    }

    void SetColours(const EditorColors &c)
    {
        // highlightBlock picks a format by the numeric value of the ColourClass, so this order
        // must match that enumeration. A class added there needs an entry here and room in
        // m_formats.
        const ColorRef byClass[] = {c.m_clrCommentColor,   c.m_clrSyntaxColor,
                                    c.m_clrSyntaxColorLan, c.m_clrNormalColor,
                                    c.m_clrNumberColor,    c.m_clrParamSentenceColor,
                                    c.m_clrStringColor,    c.m_clrCharColor};
        // Changing a format does not touch lines already coloured; SetLanguage calls rehighlight()
        // afterwards for that.
        for (size_t i = 0; i < std::size(byClass); ++i)
            m_formats[i].setForeground(m_view->Colour(byClass[i]));
    }

    // The state of a block whose lines before it were not parsed yet.
    static constexpr int kStateUnknown = -2;

private:
    // The state the line after block starts with, with the line-break rule applied.
    LineState Incoming(int previousState) const
    {
        // Qt reports -1 before the first block and unknown states are -2; both start a line with
        // state 0.
        LineState in = std::max(previousState, 0);
        const int language = m_view->GetLanguage();
        // Languages 14 and 36 pass the full state on; for the others every bit but the
        // block-comment one is cleared at the line break.
        if (language != 14 && language != 36)
            in &= LS_BLOCK_COMMENT;
        return in;
    }

    // Parses the lines before block whose states are unknown, states only.
    void ComputeStatesBefore(const QTextBlock &block)
    {
        // Walks up to the nearest block whose state is known, then parses downwards from there.
        // With block 15 wanted and 10 to 14 unknown, it stops at 9 and parses 10 to 14. If no
        // state is known, it starts at the first block with state 0.
        QTextBlock start = block.previous();
        while (start.isValid() && start.userState() == kStateUnknown)
            start = start.previous();
        QTextBlock b = start.isValid() ? start.next() : m_view->document()->firstBlock();
        int state = start.isValid() ? start.userState() : 0;
        for (; b.isValid() && b != block; b = b.next()) {
            // The same trailing blank as in highlightBlock, so both ways of parsing a line reach
            // the same end state.
            const QByteArray line = b.text().toUtf8() + ' ';
            state = ParseLine(m_view->Rules(), m_view->Keywords(), m_view->KeywordsLan(),
                              Incoming(state),
                              std::string_view(line.constData(), size_t(line.size())), nullptr);
            b.setUserState(state);
        }
    }

protected:
    void highlightBlock(const QString &text) override
    {
        const int number = currentBlock().blockNumber();
        const int first = m_view->FirstVisibleLine();
        const bool coloured =
            number == m_forced || (number >= first - kColouredMargin &&
                                   number <= first + m_view->VisibleRows() + kColouredMargin);
        const int previous = previousBlockState();
        if (!coloured) {
            // Lines out of sight: their states wait until a line below them is shown.
            setCurrentBlockState(kStateUnknown);
            // The block owns the mark. ColourVisibleBlocks looks for it, so a line whose state was
            // worked out in the meantime is still found and coloured.
            setCurrentBlockUserData(new CUncolouredBlock);
            return;
        }
        if (previous == kStateUnknown)
            ComputeStatesBefore(currentBlock());
        // Read again rather than taken from previous, since ComputeStatesBefore may just have
        // replaced the unknown state.
        const LineState in = Incoming(previousBlockState());
        // The parser sees the line with one blank appended.
        m_utf8 = text.toUtf8();
        m_utf8.append(' ');
        m_blocks.clear();
        const LineState out =
            ParseLine(m_view->Rules(), m_view->Keywords(), m_view->KeywordsLan(), in,
                      std::string_view(m_utf8.constData(), size_t(m_utf8.size())), &m_blocks);
        setCurrentBlockState(out);
        // Deletes the mark, which tells ColourVisibleBlocks that this block is done.
        setCurrentBlockUserData(nullptr);
        // A character beyond ASCII takes more UTF-8 bytes than UTF-16 units, so equal lengths,
        // apart from the added blank, mean that byte and unit offsets are the same and no table is
        // needed.
        const bool ascii = m_utf8.size() == text.size() + 1;
        // Byte offsets to UTF-16 offsets: each byte maps to the unit where its character starts.
        if (!ascii) {
            m_offsets.assign(size_t(m_utf8.size()) + 1, 0);
            // Starts at -1 so that the first character lands on unit 0. For "é=" and the blank,
            // the bytes C3 A9 3D 20 get units 0, 0, 1, 2, and the entry past the end gets 3.
            int unit = -1;
            m_lastLead = 0;
            for (qsizetype b = 0; b < m_utf8.size(); ++b) {
                const auto byte = static_cast<unsigned char>(m_utf8[b]);
                // Continuation bytes have the form 10xxxxxx; they keep the unit of the character
                // they belong to.
                if ((byte & 0xC0) != 0x80) {
                    // A new character: the one before took one unit, two when it had four bytes.
                    const bool pair =
                        b > 0 && static_cast<unsigned char>(m_utf8[m_lastLead]) >= 0xF0;
                    unit += pair ? 2 : 1;
                    m_lastLead = b;
                }
                m_offsets[size_t(b)] = unit;
            }
            // One entry past the last byte, so that a position at the very end of the parsed text
            // can be converted too.
            m_offsets[size_t(m_utf8.size())] = int(text.size()) + 1;
        }
        auto toUnit = [&](int32_t byte) {
            if (ascii)
                return int(byte);
            return m_offsets[size_t(std::clamp<qsizetype>(byte, 0, m_utf8.size()))];
        };
        const int length = int(text.size());
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            // Clamped to the real line length, because a colour block may start at the added
            // blank, which the document does not have.
            const int start = std::min(toUnit(m_blocks[i].position), length);
            // A colour block carries just its start and runs to the start of the next one; the
            // last runs to the end of the line. Blocks at 0, 4 and 9 in a line of 12 cover 0-4,
            // 4-9 and 9-12. Empty ranges are skipped below.
            const int end = i + 1 < m_blocks.size()
                                ? std::min(toUnit(m_blocks[i + 1].position), length)
                                : length;
            // Normal text keeps the view's text colour.
            if (end > start && m_blocks[i].colour != ColourClass::Normal)
                setFormat(start, end - start, m_formats[size_t(m_blocks[i].colour) % 8]);
        }
    }

private:
    CSynEditView *m_view;
    QTextCharFormat m_formats[8];
    QByteArray m_utf8;
    ColourBlocks m_blocks;
    // Entry i is the UTF-16 offset of UTF-8 byte i. It is filled just for lines with non-ASCII
    // text, so after an ASCII line it still holds older values.
    std::vector<int> m_offsets;
    // Index in m_utf8 of the first byte of the latest character; that byte tells how many units
    // the character takes.
    qsizetype m_lastLead = 0;
    int m_forced = -1; // the block Colour() asks for
};

// The strip left of the text. It keeps no state of its own and hands painting to the view, which
// also sets its geometry in UpdateMargins.
class CEditorGutter final : public QWidget
{
public:
    explicit CEditorGutter(CSynEditView *view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent *event) override { m_view->PaintGutter(event); }

private:
    CSynEditView *m_view;
};

CSynEditView::CSynEditView(QWidget *parent) : QPlainTextEdit(parent)
{
    // The order matters: ApplySettings at the end reads these settings, and the setters it calls
    // use the highlighter and the gutter, so all three must exist by then.
    LoadSettings(m_settings);
    m_highlighter = new CSynHighlighter(this);
    m_gutter = new CEditorGutter(this);
    // Half a second on and half a second off. The timer is started by focusInEvent, not here.
    m_blink.setInterval(500);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMargins(); });
    // A scroll moves the gutter's pixels by the same dy, and the strip uncovered is repainted;
    // otherwise just the rows that changed in the text are repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // Shows the caret at once after a move, so it does not vanish in an off phase while the
        // user types.
        m_caretOn = true;
        // The band, the current number and the cross-hair follow the caret.
        viewport()->update();
        m_gutter->update();
    });
    // The whole viewport, because the current-line band and the cross-hair disappear while there
    // is a selection, not just the selected text changes.
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { viewport()->update(); });
    ApplySettings();
}

CSynEditView::~CSynEditView()
{
    // Each view writes its settings when it is destroyed, so with several views open the last one
    // to go has the final say.
    SaveAll();
}

void CSynEditView::SaveAll() const
{
    SaveSettings(m_settings, m_settings.m_bAutoWordSelect != 0);
}

void CSynEditView::ApplySettings()
{
    setReadOnly(m_settings.m_bReadOnly != 0);
    // The control keeps no undo depth: 0 switches undo off, any other depth is only stored.
    setUndoRedoEnabled(m_settings.m_nUndoLimits != 0);
    // SetEditorFont must come before SetTabSize, which multiplies the digit width measured there.
    SetLanguage(m_settings.m_nLanguage);
    SetWordWrap(m_settings.m_nWrapMode);
    SetEditorFont(m_settings.m_lf);
    SetTabSize(m_settings.m_nTabSize);
}

QColor CSynEditView::Colour(ColorRef ref) const
{
    // The lowest byte is red, then green, then blue: 0x00FF8000 gives red 0, green 128 and blue
    // 255.
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

void CSynEditView::SetLanguage(int language)
{
    // The choice is written to the profile at once, also when ApplySettings calls this at
    // construction, and does not wait for SaveAll.
    profile::Open()->setValue(QStringLiteral("verOrar_Values/m_nLanguage"), language);
    m_settings.m_nLanguage = language;
    m_rules.SetCurrentLanguage(language);
    LoadColors(m_settings, language);
    const AppProfileReader reader;
    LoadKeywords(m_rules, m_keywords, m_keywordsLan, language, reader);
    m_rules.SetCurrentLanguage(language);
    const EditorColors &c = m_settings.m_colors;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Colour(c.m_clrBkColor));
    pal.setColor(QPalette::Text, Colour(c.m_clrNormalColor));
    pal.setColor(QPalette::Highlight, Colour(c.m_clrBKSelText));
    setPalette(pal);
    // Rules, keywords and colours must all be loaded by now, since rehighlight() parses with the
    // new rules and applies the new formats.
    m_highlighter->SetColours(c);
    m_highlighter->rehighlight();
    viewport()->update();
    m_gutter->update();
}

void CSynEditView::SetWordWrap(int mode)
{
    // A mode other than 1 means no wrapping. Wrapped text fits the viewport's width, so the
    // horizontal bar is then switched off.
    m_settings.m_nWrapMode = mode == 1 ? 1 : 0;
    setLineWrapMode(m_settings.m_nWrapMode ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(m_settings.m_nWrapMode ? Qt::ScrollBarAlwaysOff
                                                        : Qt::ScrollBarAsNeeded);
}

void CSynEditView::SetTabSize(int size)
{
    // At least one digit width, so a tab never collapses to nothing. Size 4 with digits 8 pixels
    // wide puts the tab stops 32 pixels apart.
    m_settings.m_nTabSize = std::max(size, 1);
    setTabStopDistance(m_digitPx * m_settings.m_nTabSize);
}

void CSynEditView::LoadText(const QString &text)
{
    // The highlighter sits the load out: every line starts with an unknown state and only the
    // rows in sight are coloured, so a long file is not parsed whole before it shows. (Where the
    // highlighter's slot cannot be detached, it simply colours during the load.)
    const bool detached =
        QObject::disconnect(document(), SIGNAL(contentsChange(int, int, int)), m_highlighter,
                            SLOT(_q_reformatBlocks(int, int, int)));
    // Replaces the whole document and drops the undo history, so the load itself cannot be undone.
    setPlainText(text);
    if (detached) {
        for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
            b.setUserState(CSynHighlighter::kStateUnknown);
        // Attached again before any colouring, so that later edits reach the highlighter as usual.
        QObject::connect(document(), SIGNAL(contentsChange(int, int, int)), m_highlighter,
                         SLOT(_q_reformatBlocks(int, int, int)));
        ColourVisibleBlocks();
    }
    // Freshly loaded text counts as unmodified.
    document()->setModified(false);
    UpdateMargins();
}

void CSynEditView::SetEditorFont(const EditorFont &lf)
{
    m_settings.m_lf = lf;
    QFont font(QString::fromStdString(lf.lfFaceName));
    font.setStyleHint(QFont::TypeWriter);
    // The sign of lfHeight is dropped, so -16 and 16 both give 16 pixels, and 0 becomes 1, as Qt
    // refuses a pixel size of zero.
    font.setPixelSize(std::max(1, std::abs(lf.lfHeight)));
    // Weight 0 is taken as normal, 400; other values are held within 100 to 900.
    font.setWeight(QFont::Weight(std::clamp(lf.lfWeight == 0 ? 400 : lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // setFont keeps the text, its modified flag and the undo history.
    setFont(font);
    // Measured after setFont, as tab stops and gutter width are both multiples of this width. At
    // least 1, so neither becomes zero.
    m_digitPx = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('8')));
    setTabStopDistance(m_digitPx * m_settings.m_nTabSize);
    UpdateMargins();
}

bool CSynEditView::GetLineText(int line, QString &text) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    // A line outside the document empties text, so a caller that ignores the result does not go on
    // with an old line.
    if (line < 0 || !block.isValid()) {
        text.clear();
        return false;
    }
    text = block.text();
    return true;
}

void CSynEditView::GetSelectedLineRange(int &first, int &last) const
{
    const QTextCursor cur = textCursor();
    const QTextBlock a = document()->findBlock(cur.selectionStart());
    const QTextBlock b = document()->findBlock(cur.selectionEnd());
    // The flag tells whether the selection ends at the very start of its last line, in which case
    // no character of that line is selected.
    const editor::LineRange range = editor::SelectedLineRange(a.blockNumber(), b.blockNumber(),
                                                              cur.selectionEnd() == b.position());
    first = range.first;
    last = range.last;
}

void CSynEditView::ApplyBlockCommand(editor::BlockCommand command)
{
    const QString token = GetLineComment(GetLanguage());
    // Without a line-comment token for the language there is nothing to insert or remove, so
    // document and selection stay untouched.
    if ((command == editor::BlockCommand::Comment || command == editor::BlockCommand::Uncomment) &&
        token.isEmpty())
        return;
    int first = 0, last = 0;
    GetSelectedLineRange(first, last);
    QTextCursor edit(document());
    // Groups the edits of all lines into a single undo step.
    edit.beginEditBlock();
    for (int line = first; line <= last; ++line) {
        // Looked up anew for each line, because the edits above have moved its position. The line
        // numbers stay right as long as an edit adds or removes no line break.
        const QTextBlock block = document()->findBlockByNumber(line);
        const std::optional<editor::LineEdit> change =
            editor::BlockLineEdit(command, U16(block.text()), U16(token), GetTabSize());
        if (!change)
            continue;
        // change counts from the start of the line. For a line at 120 with position 2 and
        // removeCount 2, the text from 122 to 124 is selected and insertText replaces it;
        // removeCount 0 just inserts.
        edit.setPosition(block.position() + change->position);
        edit.setPosition(block.position() + change->position + change->removeCount,
                         QTextCursor::KeepAnchor);
        edit.insertText(FromU16(change->insert));
    }
    edit.endEditBlock();
    QTextCursor cur = textCursor();
    cur.setPosition(document()->findBlockByNumber(first).position());
    const QTextBlock after = document()->findBlockByNumber(last + 1);
    // Selects whole lines, up to the start of the line after them. The last line of the document
    // has none after it, so its end is used: length() counts the closing separator, so a block at
    // 50 with 10 characters ends at 50 + 11 - 1 = 60.
    cur.setPosition(after.isValid() ? after.position()
                                    : document()->findBlockByNumber(last).position() +
                                          document()->findBlockByNumber(last).length() - 1,
                    QTextCursor::KeepAnchor);
    setTextCursor(cur);
}

QString CSynEditView::GetLineComment(int language)
{
    const AppProfileReader reader;
    return QString::fromStdString(GetLineCommentToken(language, reader));
}

int CSynEditView::LineCount() const
{
    return document()->blockCount();
}

bool CSynEditView::IsModified() const
{
    return document()->isModified();
}

void CSynEditView::SetModified(bool modified)
{
    document()->setModified(modified);
}

void CSynEditView::SetMarkers(bool tabs, bool lineEnds, bool underline, bool currentLine,
                              bool cross)
{
    // These markers are painted over the finished layout, so a repaint is enough and no text has
    // to be laid out again.
    m_settings.m_bShowTabSpace = tabs;
    m_settings.m_bShowReturnLineToken = lineEnds;
    m_settings.m_bShowUnderLine = underline;
    m_settings.m_bShowSelectLine = currentLine;
    m_settings.m_bShowCross = cross;
    viewport()->update();
}

void CSynEditView::UpdateMargins()
{
    // Has to run again whenever the line count, the font or the size of the view changes, as the
    // gutter width and height depend on them.
    m_digitCount = editor::DigitCount(LineCount());
    m_textLeft =
        editor::TextLeft(m_digitPx, m_digitCount, m_settings.m_bShowLineNumber != 0, kGutterGap);
    // The margin keeps the text clear of the strip at the left, and the gutter is then placed
    // exactly over that strip.
    setViewportMargins(m_textLeft, 0, 0, 0);
    const QRect cr = contentsRect();
    m_gutter->setGeometry(cr.left(), cr.top(), m_textLeft, cr.height());
    m_gutter->update();
}

void CSynEditView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    UpdateMargins();
}

void CSynEditView::InsertEdit(const QString &text, int caretOffset)
{
    QTextCursor cur = textCursor();
    // Removal and insertion form one undo step, so a single undo brings the replaced selection
    // back.
    cur.beginEditBlock();
    cur.removeSelectedText();
    // Taken after the removal, since the caret may have stood at the right end of the selection.
    // With the text "()" and caretOffset 1 at position 10, the caret ends at 11, between the
    // brackets.
    const int start = cur.position();
    cur.insertText(text);
    cur.endEditBlock();
    cur.setPosition(start + caretOffset);
    setTextCursor(cur);
}

bool CSynEditView::HandleTab()
{
    QTextCursor cur = textCursor();
    // Without a selection the key is left to the normal handling in keyPressEvent.
    if (!cur.hasSelection())
        return false;
    const int start = cur.selectionStart();
    const int end = cur.selectionEnd();
    QString selected = cur.selectedText();
    // Qt separates the lines of selectedText() with U+2029; they become "\n" before the text goes
    // to TabOverSelection.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const editor::TabEdit edit = editor::TabOverSelection(U16(selected));
    cur.insertText(FromU16(edit.text));
    // The new selection starts one character further right and counts one added character per
    // piece: 10 to 30 with 3 pieces becomes 11 to 33.
    cur.setPosition(start + 1);
    cur.setPosition(end + edit.pieces, QTextCursor::KeepAnchor);
    setTextCursor(cur);
    return true;
}

void CSynEditView::keyPressEvent(QKeyEvent *event)
{
    // A read-only view skips the special keys below, because their edits go through a text cursor,
    // which read-only mode does not stop.
    if (!isReadOnly()) {
        // Shift is left out of the mask, since many keyboards need it to type "(" or "{". Enter
        // tests for it separately, so Shift+Enter goes to the base class.
        const Qt::KeyboardModifiers mods =
            event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString typed = event->text();
        const QTextCursor cur = textCursor();
        const QString line = cur.block().text();
        // HandleTab stands last in the condition because it changes the text as soon as it is
        // called.
        if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier && HandleTab()) {
            emit caretMoved();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            mods == Qt::NoModifier && !(event->modifiers() & Qt::ShiftModifier)) {
            const editor::KeyEdit edit = editor::EnterEdit(U16(line));
            InsertEdit(FromU16(edit.text), edit.caretOffset);
            emit caretMoved();
            return;
        }
        // One character of text and no command modifier: plain typing, not a shortcut.
        if (mods == Qt::NoModifier && typed.size() == 1) {
            const QChar c = typed.at(0);
            if (c == QLatin1Char('[') || c == QLatin1Char('(')) {
                const editor::KeyEdit edit = editor::PairEdit(c.unicode());
                InsertEdit(FromU16(edit.text), edit.caretOffset);
                emit caretMoved();
                return;
            }
            if (c == QLatin1Char('{')) {
                // The line as it stands once the selection is gone.
                const int column = cur.hasSelection() ? -1 : cur.positionInBlock();
                const editor::KeyEdit edit = editor::OpenBraceEdit(U16(line), column);
                InsertEdit(FromU16(edit.text), edit.caretOffset);
                emit caretMoved();
                return;
            }
        }
    }
    QPlainTextEdit::keyPressEvent(event);
    emit caretMoved();
}

void CSynEditView::keyReleaseEvent(QKeyEvent *event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    emit caretMoved();
}

void CSynEditView::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    emit caretMoved();
}

void CSynEditView::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    if (m_settings.m_bAutoWordSelect && (event->buttons() & Qt::LeftButton)) {
        // Word-wise selection: both ends of a dragged selection snap to word boundaries.
        QTextCursor cur = textCursor();
        if (cur.hasSelection()) {
            // The side being dragged decides the directions. In "alpha beta", a drag from 2 to 8
            // selects 0 to 10: the anchor goes back to the start of its word and the caret on to
            // the end of its own. Dragging leftwards swaps the two.
            const int anchor = cur.anchor(), pos = cur.position();
            QTextCursor a = cur, p = cur;
            a.setPosition(anchor);
            p.setPosition(pos);
            a.movePosition(pos > anchor ? QTextCursor::StartOfWord : QTextCursor::EndOfWord);
            p.movePosition(pos > anchor ? QTextCursor::EndOfWord : QTextCursor::StartOfWord);
            cur.setPosition(a.position());
            cur.setPosition(p.position(), QTextCursor::KeepAnchor);
            setTextCursor(cur);
        }
    }
    emit caretMoved();
}

void CSynEditView::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    emit caretMoved();
}

void CSynEditView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    // Starts with the caret shown, so it is seen at once and not after the first half second.
    m_caretOn = true;
    m_blink.start();
    viewport()->update();
}

void CSynEditView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_blink.stop();
    // Repaints without the caret, which paintEvent draws just while the view has focus.
    viewport()->update();
}

int CSynEditView::FirstVisibleLine() const
{
    // firstVisibleBlock() is protected in QPlainTextEdit; this gives the highlighter access to it.
    return firstVisibleBlock().blockNumber();
}

int CSynEditView::VisibleRows() const
{
    // One more for a row cut off at the bottom: a height of 605 with rows of 20 gives 30 + 1 = 31.
    // The lower bound keeps the division valid.
    return viewport()->height() / std::max(1, fontMetrics().height()) + 1;
}

void CSynEditView::ColourVisibleBlocks()
{
    // Blocks not laid out yet have no height: at most one block per visible row is looked at.
    const int bottom = viewport()->height();
    int rows = VisibleRows() + 1;
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && rows-- > 0;
         block = block.next()) {
        // Colour() clears the mark and sets a known state, so the repaint it causes finds this
        // block done and the painting settles.
        if (block.userData() || block.userState() == CSynHighlighter::kStateUnknown)
            m_highlighter->Colour(block);
        offset.ry() += blockBoundingRect(block).height();
        if (offset.y() > bottom)
            break;
    }
}

void CSynEditView::paintEvent(QPaintEvent *event)
{
    // Must come before the drawing below, which takes the colours from the layouts' formats.
    ColourVisibleBlocks();
    QPainter p(viewport());
    const EditorColors &c = m_settings.m_colors;
    const QRect area = event->rect();
    p.fillRect(area, Colour(c.m_clrBkColor));
    const QTextCursor cur = textCursor();
    const int selStart = cur.selectionStart();
    const int selEnd = cur.selectionEnd();
    const bool hasSel = selStart != selEnd;
    const QColor selBack = Colour(c.m_clrBKSelText);
    const QColor normal = Colour(c.m_clrNormalColor);
    const QColor normalInverse = Colour(editor::InverseColor(c.m_clrNormalColor));
    const int width = viewport()->width();
    QPointF offset = contentOffset();
    p.setPen(normal);
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF r = blockBoundingRect(block).translated(offset);
        // Moved on before the checks below, so that skipped blocks still count towards the
        // position of the next one.
        offset.ry() += r.height();
        if (r.top() > area.bottom())
            break;
        if (!block.isVisible() || r.bottom() < area.top())
            continue;
        QTextLayout *layout = block.layout();
        const bool current = block == cur.block();
        if (m_settings.m_bShowSelectLine && current && !hasSel)
            p.fillRect(QRectF(0, r.top(), width, r.height()), Colour(c.m_clrBkCurLine));
        QList<QTextLayout::FormatRange> selection;
        const int bpos = block.position();
        const int blen = block.length();
        // The length includes the closing separator. For a block at 100 with length 21 and a
        // selection from 110 to 130, a is 10 and b is 21, so the selection reaches over the line's
        // end.
        if (hasSel && selStart < bpos + blen && selEnd > bpos) {
            const int a = std::max(selStart, bpos) - bpos;
            const int b = std::min(selEnd, bpos + blen) - bpos;
            QTextLayout::FormatRange whole;
            whole.start = a;
            whole.length = b - a;
            whole.format.setBackground(selBack);
            whole.format.setForeground(normalInverse);
            // Added first, so that the token parts that follow are drawn over it. Normal text has
            // no format of its own and keeps this colour.
            selection << whole;
            // The selected characters in the inverse of their token's colour.
            for (const QTextLayout::FormatRange &f : layout->formats()) {
                const int s = std::max(a, f.start);
                const int e = std::min(b, f.start + f.length);
                if (e <= s || !f.format.hasProperty(QTextFormat::ForegroundBrush))
                    continue;
                const QColor fg = f.format.foreground().color();
                QTextLayout::FormatRange part;
                part.start = s;
                part.length = e - s;
                part.format.setBackground(selBack);
                part.format.setForeground(
                    QColor(255 - fg.red(), 255 - fg.green(), 255 - fg.blue()));
                selection << part;
            }
        }
        layout->draw(&p, r.topLeft(), selection, area);
        const QString text = block.text();
        if (m_settings.m_bShowTabSpace) {
            p.setPen(Colour(c.m_clrTab));
            for (int i = text.indexOf(QLatin1Char('\t')); i >= 0;
                 i = text.indexOf(QLatin1Char('\t'), i + 1)) {
                // With word wrap the tab may lie in a later row of the block, so its own row gives
                // the height.
                const QTextLine row = layout->lineForTextPosition(i);
                const int x = int(r.left() + row.cursorToX(i));
                const int top = int(r.top() + row.y());
                for (const editor::Point &px :
                     editor::TabMarkerPixels(x, top, top + int(row.height())))
                    p.drawPoint(px.x, px.y);
            }
        }
        for (int k = 0; k < layout->lineCount(); ++k) {
            const QTextLine row = layout->lineAt(k);
            const int top = int(r.top() + row.y());
            const int bottom = top + int(row.height());
            if (m_settings.m_bShowReturnLineToken) {
                p.setPen(Colour(c.m_clrLineEnd));
                // True just for the last row of a block that another block follows. In a line
                // wrapped into three rows, rows 0 and 1 are soft breaks and row 2 is hard; the
                // document's last line has no hard break.
                const bool hard = k == layout->lineCount() - 1 && block.next().isValid();
                const int x0 = int(r.left() + row.naturalTextRect().right());
                for (const editor::Point &px : editor::ReturnMarkPixels(hard, x0, top, bottom))
                    p.drawPoint(px.x, px.y);
            }
            if (m_settings.m_bShowUnderLine) {
                p.setPen(Colour(c.m_clrUnderLine));
                p.drawLine(int(r.left()), bottom - 1, width, bottom - 1);
            }
        }
        if (current && hasFocus() && m_caretOn && !isReadOnly()) {
            p.setPen(normal);
            layout->drawCursor(&p, r.topLeft(), cur.positionInBlock(), cursorWidth());
        }
        // Normal text is drawn with the painter's pen, so a marker colour left here would tint the
        // next block.
        p.setPen(normal);
    }
    // Drawn last, over all the text, and left out while text is selected.
    if (m_settings.m_bShowCross && !hasSel) {
        const QRect caret = cursorRect();
        p.setPen(Colour(c.m_clrCross));
        p.drawLine(0, caret.bottom(), width, caret.bottom());
        p.drawLine(caret.left(), 0, caret.left(), viewport()->height());
    }
}

void CSynEditView::PaintGutter(QPaintEvent *event)
{
    QPainter p(m_gutter);
    const EditorColors &c = m_settings.m_colors;
    // The numbers end here; the remaining kGutterGap pixels separate them from the text.
    const int sep = m_textLeft - kGutterGap;
    p.fillRect(event->rect(), Colour(c.m_clrBkColor));
    if (!m_settings.m_bShowLineNumber)
        return;
    p.fillRect(QRect(0, 0, sep, m_gutter->height()), Colour(c.m_clrLinNumberBkColor));
    p.setPen(Colour(c.m_clrLinNumberSep));
    p.drawLine(sep, 0, sep, m_gutter->height());
    p.setFont(font());
    const QTextCursor cur = textCursor();
    // -1 matches no line, so during a selection no number is drawn in the current-line colour.
    const int currentLine = cur.hasSelection() ? -1 : cur.blockNumber();
    // Gutter and viewport share the same top edge, so the text's vertical offsets serve here
    // unchanged.
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF r = blockBoundingRect(block).translated(offset);
        offset.ry() += r.height();
        if (r.top() > event->rect().bottom())
            break;
        if (!block.isVisible())
            continue;
        const int line = block.blockNumber();
        p.setPen(Colour(line == currentLine ? c.m_clrCurLinNumber : c.m_clrLinNumberNormal));
        const QString number = QString::fromStdString(editor::GutterNumber(line, m_digitCount));
        // The height of the first row alone, so the number of a wrapped line stands beside its
        // first row. A block not laid out yet falls back on the font height.
        const int rowHeight = block.layout()->lineCount() > 0
                                  ? int(block.layout()->lineAt(0).height())
                                  : fontMetrics().height();
        p.drawText(QRect(2, int(r.top()), sep - 2, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   number);
    }
}

// A twip is 1/1440 inch, so the margins come to about 17.6 mm on the left and 14.1 mm on the other
// sides. The document prints itself without paintEvent, so gutter, markers and caret do not appear
// on paper.
void CSynEditView::Print(QPrinter *printer)
{
    // 1000 twips on the left, 800 at the top, right and bottom.
    printer->setPageMargins(QMarginsF(1000 / 1440.0 * 25.4, 800 / 1440.0 * 25.4,
                                      800 / 1440.0 * 25.4, 800 / 1440.0 * 25.4),
                            QPageLayout::Millimeter);
    document()->print(printer);
}

void CSynEditView::PrintPreview()
{
    // Declared before the dialog, which keeps a pointer to it, so it is destroyed after the
    // dialog.
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *target) { Print(target); });
    preview.exec();
}
