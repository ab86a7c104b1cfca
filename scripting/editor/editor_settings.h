#pragma once
// The script editor's options, colours and font in the application profile: section
// "verOrar_Values" for the options, "verOrar_Color" + the language's profile suffix for the
// colours of one language (so "verOrar_ColorPlain text" for plain text), "verOrar_Font" for the
// font. A missing key gives its default. The editor view loads them when it is built and saves
// them all whenever it saves, so the last view to save decides the stored values. GUI thread.

#include "scripting/editor/parse_rules.h"

#include <cstdint>
#include <string>

// A Windows colour value, 0x00BBGGRR.
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(unsigned red, unsigned green, unsigned blue)
{
    return red | (green << 8) | (blue << 16);
}

// The colours of one language.
struct EditorColors
{
    ColorRef m_clrBkColor = MakeColorRef(255, 255, 255);
    ColorRef m_clrCommentColor = MakeColorRef(0, 128, 0);
    ColorRef m_clrSyntaxColor = MakeColorRef(128, 0, 255);
    ColorRef m_clrSyntaxColorLan = MakeColorRef(0, 0, 255);
    ColorRef m_clrNormalColor = MakeColorRef(0, 0, 0);
    ColorRef m_clrStringColor = MakeColorRef(136, 136, 136);
    ColorRef m_clrCharColor = MakeColorRef(128, 0, 0);
    ColorRef m_clrNumberColor = MakeColorRef(231, 104, 5);
    ColorRef m_clrParamSentenceColor = MakeColorRef(149, 0, 85);
    ColorRef m_clrUnderLine = MakeColorRef(200, 200, 200);
    ColorRef m_clrLineEnd = MakeColorRef(0, 0, 200);
    ColorRef m_clrBkCurLine = MakeColorRef(200, 200, 200);
    ColorRef m_clrLinNumberBkColor = MakeColorRef(255, 255, 255);
    ColorRef m_clrLinNumberNormal = MakeColorRef(192, 192, 192);
    ColorRef m_clrCurLinNumber = MakeColorRef(0, 0, 128);
    ColorRef m_clrLinNumberSep = MakeColorRef(192, 192, 192);
    ColorRef m_clrCross = MakeColorRef(0, 0, 128);
    ColorRef m_clrTab = MakeColorRef(128, 128, 128);
    ColorRef m_clrBKSelText = MakeColorRef(153, 201, 239);
    bool operator==(const EditorColors &) const = default;
};

// The editor font as the fields of a Windows LOGFONT. The face name holds at most
// kFaceNameMax characters (the 32-character field with its terminating zero).
struct EditorFont
{
    static constexpr int kFaceNameMax = 31;
    int32_t lfHeight = -16;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 400;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 1;
    uint8_t lfClipPrecision = 1;
    uint8_t lfQuality = 2;
    uint8_t lfPitchAndFamily = 0;
    std::string lfFaceName = "Courier New"; // UTF-8
    bool operator==(const EditorFont &) const = default;
};

// The settings record of an editor view.
struct EditorSettings
{
    int m_nWrapMode = 0; // 0 no wrapping, 1 to the window
    int m_bShowLineNumber = 1;
    int m_bShowSelectLine = 0;
    int m_bShowUnderLine = 0;
    int m_bShowReturnLineToken = 0;
    int m_bShowCross = 0;
    int m_bShowTabSpace = 0;
    int m_nLanguage = kLanguageScript;
    int m_nTabSize = 4;
    int m_bReadOnly = 0;
    int m_bAutoWordSelect = 0;
    int m_nUndoLimits = 100; // never negative once loaded
    EditorColors m_colors;
    EditorFont m_lf;
};

// Reads the options, then the colours of the stored language, then the font.
void LoadSettings(EditorSettings &settings);
// Reads the colours of language, every colour its default when the section is missing.
void LoadColors(EditorSettings &settings, LanguageId language);
// Writes the options (m_bAutoWordSelect from autoWordSelect, the edit control's current
// option), the colours under the section of settings.m_nLanguage, and the font.
void SaveSettings(const EditorSettings &settings, bool autoWordSelect);
