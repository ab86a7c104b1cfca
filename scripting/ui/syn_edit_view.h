#pragma once
// The syntax-colouring editor: a QPlainTextEdit whose QSyntaxHighlighter colours each line with
// the view's own parse rules and keyword lists (the block state is the line state, so an edit
// recolours lines only until the states meet again), and which paints its text itself over the
// blocks' layouts: token colours, the selection on m_clrBKSelText with its characters in the
// inverse of their colour, the current-line band, TAB and line-end markers, underlines, the
// line-number gutter and the cross-hair, as the profile's options say.
//
// Line numbers count text lines (blocks), not wrapped rows. Settings come from the profile when
// the view is built and are saved whenever the font, tab size or wrap changes and when the view
// goes. GUI thread only.

#include "scripting/editor/editor_settings.h"
#include "scripting/editor/editor_text.h"
#include "scripting/editor/line_parser.h"
#include "scripting/editor/parse_rules.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QTimer>

#include <string_view>

// The characters of s as UTF-16 code units, for the editor's text functions.
inline std::u16string_view U16(const QString &s)
{
    return {reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())};
}

class CSynHighlighter;
class QPrinter;

class CSynEditView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kGutterGap = 15;

    explicit CSynEditView(QWidget *parent = nullptr);
    ~CSynEditView() override;

    int GetLanguage() const { return m_settings.m_nLanguage; }
    // Writes the id to the profile, loads that language's colours, rules and keyword lists and
    // recolours the whole text.
    void SetLanguage(int language);
    int GetWordWrap() const { return m_settings.m_nWrapMode; }
    // 0 no wrapping (horizontal scroll bar), 1 wrap to the window.
    void SetWordWrap(int mode);
    int GetTabSize() const { return m_settings.m_nTabSize; }
    void SetTabSize(int size);
    // Puts text in place of the whole text and clears the modified flag and the undo history.
    void LoadText(const QString &text);
    // Applies the font with setFont: the text, its modified flag and the undo history stay.
    void SetEditorFont(const EditorFont &font);
    const EditorFont &EditorFontRecord() const { return m_settings.m_lf; }
    // The text of line (0-based) without its line break; false outside the text.
    bool GetLineText(int line, QString &text) const;
    // The lines the selection covers; one ending at the start of a line stops before it.
    void GetSelectedLineRange(int &first, int &last) const;
    // Indent, Outdent, Comment or Uncomment on the selected lines (the caret's line without a
    // selection) as one undo step; then the lines are selected from the first one's start to the
    // start of the line after them.
    void ApplyBlockCommand(editor::BlockCommand command);
    // The line-comment token of a language ("//" for scripts).
    static QString GetLineComment(int language);
    int LineCount() const;

    // Whether the text is modified since loaded or saved.
    bool IsModified() const;
    void SetModified(bool modified);

    const EditorSettings &Settings() const { return m_settings; }
    // Test and profile switches of the painter's markers.
    void SetMarkers(bool tabs, bool lineEnds, bool underline, bool currentLine, bool cross);
    QColor Colour(ColorRef ref) const;
    int TextLeft() const { return m_textLeft; }
    int DigitPx() const { return m_digitPx; }

    // Print and print preview through Qt Print Support.
    void Print(QPrinter *printer);
    void PrintPreview();

    // The first visible line and the number of rows the window shows.
    int FirstVisibleLine() const;
    int VisibleRows() const;
    // Applies the colours of visible lines that only have their state so far.
    void ColourVisibleBlocks();

    // The parse rules the highlighter uses.
    const ParseRuleSet &Rules() const { return m_rules; }
    const KeywordList &Keywords() const { return m_keywords; }
    const KeywordList &KeywordsLan() const { return m_keywordsLan; }

signals:
    // Key, mouse and selection events that move the caret or change the selection.
    void caretMoved();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class CEditorGutter;
    void PaintGutter(QPaintEvent *event);
    void UpdateMargins();
    void ApplySettings();
    void InsertEdit(const QString &text, int caretOffset);
    bool HandleTab();
    void SaveAll() const;

    EditorSettings m_settings;
    ParseRuleSet m_rules;
    KeywordList m_keywords;
    KeywordList m_keywordsLan;
    CSynHighlighter *m_highlighter = nullptr;
    QWidget *m_gutter = nullptr;
    QTimer m_blink;
    bool m_caretOn = true;
    int m_digitCount = 1;
    int m_digitPx = 1;
    int m_textLeft = 1;
};
