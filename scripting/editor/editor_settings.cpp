/*
 * Moves the editor's options, colours and font between an EditorSettings object and the
 * application profile. Tables pair each profile key with a member pointer, so loading and saving
 * walk the same rows and stay in step. LoadSettings reads the plain values first, because the
 * language found there picks the section the colours come from; LoadColors rereads just the
 * colours for a given language. SaveSettings writes everything back under the same keys. Each of
 * these opens its own profile object and holds it only for the call.
 */
#include "scripting/editor/editor_settings.h"

#include "platform/profile/app_profile.h"

#include <QString>

#include <memory>

namespace {

// Section names are part of the stored format: changing one makes existing profiles read as
// defaults.
constexpr const char *kValuesSection = "verOrar_Values";
constexpr const char *kColorSectionPrefix = "verOrar_Color";
constexpr const char *kFontSection = "verOrar_Font";

struct IntKey
{
    const char *name;
    int EditorSettings::*field;
    int defaultValue;
};

// One row per integer option: profile key, target field, and the value used when the key is
// missing or not a number. Adding a row is enough to have an option both loaded and saved.
const IntKey kValueKeys[] = {
    {"m_nWrapMode", &EditorSettings::m_nWrapMode, 0},
    {"m_bShowLineNumber", &EditorSettings::m_bShowLineNumber, 1},
    {"m_bShowSelectLine", &EditorSettings::m_bShowSelectLine, 0},
    {"m_bShowUnderLine", &EditorSettings::m_bShowUnderLine, 0},
    {"m_bShowReturnLineToken", &EditorSettings::m_bShowReturnLineToken, 0},
    {"m_bShowCross", &EditorSettings::m_bShowCross, 0},
    {"m_bShowTabSpace", &EditorSettings::m_bShowTabSpace, 0},
    {"m_nLanguage", &EditorSettings::m_nLanguage, kLanguageScript},
    {"m_nTabSize", &EditorSettings::m_nTabSize, 4},
    {"m_bReadOnly", &EditorSettings::m_bReadOnly, 0},
    {"m_bAutoWordSelect", &EditorSettings::m_bAutoWordSelect, 0},
    {"m_nUndoLimits", &EditorSettings::m_nUndoLimits, 100},
};

struct ColorKey
{
    const char *name;
    ColorRef EditorColors::*field;
};

// Reading order; writing puts m_clrBkCurLine before m_clrLineEnd.
const ColorKey kColorKeys[] = {
    {"m_clrBkColor", &EditorColors::m_clrBkColor},
    {"m_clrCommentColor", &EditorColors::m_clrCommentColor},
    {"m_clrSyntaxColor", &EditorColors::m_clrSyntaxColor},
    {"m_clrSyntaxColorLan", &EditorColors::m_clrSyntaxColorLan},
    {"m_clrNormalColor", &EditorColors::m_clrNormalColor},
    {"m_clrStringColor", &EditorColors::m_clrStringColor},
    {"m_clrCharColor", &EditorColors::m_clrCharColor},
    {"m_clrNumberColor", &EditorColors::m_clrNumberColor},
    {"m_clrParamSentenceColor", &EditorColors::m_clrParamSentenceColor},
    {"m_clrUnderLine", &EditorColors::m_clrUnderLine},
    {"m_clrLineEnd", &EditorColors::m_clrLineEnd},
    {"m_clrBkCurLine", &EditorColors::m_clrBkCurLine},
    {"m_clrLinNumberBkColor", &EditorColors::m_clrLinNumberBkColor},
    {"m_clrLinNumberNormal", &EditorColors::m_clrLinNumberNormal},
    {"m_clrCurLinNumber", &EditorColors::m_clrCurLinNumber},
    {"m_clrLinNumberSep", &EditorColors::m_clrLinNumberSep},
    {"m_clrCross", &EditorColors::m_clrCross},
    {"m_clrTab", &EditorColors::m_clrTab},
    {"m_clrBKSelText", &EditorColors::m_clrBKSelText},
};
// Positions in kColorKeys, counted from 0, of the two rows SaveSettings swaps. Inserting or
// removing a row before them means adjusting both numbers.
constexpr int kLineEndIndex = 10;
constexpr int kBkCurLineIndex = 11;

struct FontLongKey
{
    const char *name;
    int32_t EditorFont::*field;
};
struct FontByteKey
{
    const char *name;
    uint8_t EditorFont::*field;
};

// These rows carry no defaults; the fallback is whatever a fresh EditorFont holds.
const FontLongKey kFontLongKeys[] = {
    {"lfHeight", &EditorFont::lfHeight},         {"lfWidth", &EditorFont::lfWidth},
    {"lfEscapement", &EditorFont::lfEscapement}, {"lfOrientation", &EditorFont::lfOrientation},
    {"lfWeight", &EditorFont::lfWeight},
};
const FontByteKey kFontByteKeys[] = {
    {"lfItalic", &EditorFont::lfItalic},
    {"lfUnderline", &EditorFont::lfUnderline},
    {"lfStrikeOut", &EditorFont::lfStrikeOut},
    {"lfCharSet", &EditorFont::lfCharSet},
    {"lfOutPrecision", &EditorFont::lfOutPrecision},
    {"lfClipPrecision", &EditorFont::lfClipPrecision},
    {"lfQuality", &EditorFont::lfQuality},
    {"lfPitchAndFamily", &EditorFont::lfPitchAndFamily},
};
constexpr const char *kFaceNameKey = "lfFaceName";

// QSettings treats the slash as the group separator, so the part before it becomes the section.
QString Key(const std::string &section, const char *key)
{
    return QString::fromStdString(section) + '/' + QLatin1String(key);
}

// Falls back to the default in two cases: the key is absent, or its text does not convert to an
// int, as with "abc".
int ReadInt(QSettings &profile, const std::string &section, const char *key, int defaultValue)
{
    bool ok = false;
    const int value = profile.value(Key(section, key), defaultValue).toInt(&ok);
    return ok ? value : defaultValue;
}

// Colours are kept per language: the suffix is appended directly to the prefix, with no separator.
std::string ColorSection(LanguageId language)
{
    return std::string(kColorSectionPrefix) + std::string(LanguageSuffix(language));
}

// At most the face-name field's characters, cut on a character boundary.
std::string CutFaceName(const QString &name)
{
    // Counting in UCS-4 makes one element one code point, so a cut cannot split a surrogate pair
    // as cutting the UTF-16 string could. The limit therefore counts code points, not UTF-8 bytes
    // of the result.
    const QList<uint> characters = name.toUcs4();
    if (characters.size() <= EditorFont::kFaceNameMax)
        return name.toStdString();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()),
                             EditorFont::kFaceNameMax)
        .toStdString();
}

// Overwrites every colour listed in the table; a key missing from the section gets the
// EditorColors default, not the colour left from the previous language. Colours pass through the
// profile as signed ints and are cast back here.
void ReadColors(QSettings &profile, EditorColors &colors, LanguageId language)
{
    const std::string section = ColorSection(language);
    const EditorColors defaults;
    for (const ColorKey &key : kColorKeys)
        colors.*key.field = static_cast<ColorRef>(
            ReadInt(profile, section, key.name, static_cast<int>(defaults.*key.field)));
}

} // namespace

void LoadSettings(EditorSettings &settings)
{
    const std::unique_ptr<QSettings> profile = profile::Open();
    const std::string values = kValuesSection;
    for (const IntKey &key : kValueKeys)
        settings.*key.field = ReadInt(*profile, values, key.name, key.defaultValue);
    // A negative limit in the profile is raised to 0; a stored -5 loads as 0.
    if (settings.m_nUndoLimits < 0)
        settings.m_nUndoLimits = 0;

    // Must follow the value loop, which has just set m_nLanguage.
    ReadColors(*profile, settings.m_colors, settings.m_nLanguage);

    // Resetting first makes the font's own defaults the fallbacks below, and keeps a face name
    // from an earlier load from surviving when the key is absent.
    settings.m_lf = EditorFont{};
    EditorFont &font = settings.m_lf;
    const std::string fontSection = kFontSection;
    for (const FontLongKey &key : kFontLongKeys)
        font.*key.field = ReadInt(*profile, fontSection, key.name, font.*key.field);
    for (const FontByteKey &key : kFontByteKeys)
        font.*key.field =
            static_cast<uint8_t>(ReadInt(*profile, fontSection, key.name, font.*key.field));
    const QVariant face = profile->value(Key(fontSection, kFaceNameKey));
    if (face.isValid())
        font.lfFaceName = CutFaceName(face.toString());
}

// Leaves m_nLanguage alone. SaveSettings picks the colour section from that field, so set it to
// the same language before saving, or these colours land in another language's section.
void LoadColors(EditorSettings &settings, LanguageId language)
{
    const std::unique_ptr<QSettings> profile = profile::Open();
    ReadColors(*profile, settings.m_colors, language);
}

// The autoWordSelect argument is stored in place of settings.m_bAutoWordSelect, whose own value is
// ignored. Only the colours of settings.m_nLanguage are written; other languages' sections stay as
// they are.
void SaveSettings(const EditorSettings &settings, bool autoWordSelect)
{
    const std::unique_ptr<QSettings> profile = profile::Open();
    const std::string values = kValuesSection;
    for (const IntKey &key : kValueKeys) {
        // Comparing member pointers singles out the one row whose value comes from the argument.
        const int value = key.field == &EditorSettings::m_bAutoWordSelect ? int(autoWordSelect)
                                                                          : settings.*key.field;
        profile->setValue(Key(values, key.name), value);
    }

    const std::string colors = ColorSection(settings.m_nLanguage);
    constexpr int kColorCount = static_cast<int>(std::size(kColorKeys));
    for (int k = 0; k < kColorCount; ++k) {
        // Swaps two neighbours in the writing order: k = 10 writes row 11, k = 11 writes row 10,
        // and any other k writes its own row. Each colour is still written exactly once.
        int index = k;
        if (k == kLineEndIndex)
            index = kBkCurLineIndex;
        else if (k == kBkCurLineIndex)
            index = kLineEndIndex;
        const ColorKey &key = kColorKeys[index];
        profile->setValue(Key(colors, key.name), static_cast<int>(settings.m_colors.*key.field));
    }

    const std::string fontSection = kFontSection;
    const EditorFont &font = settings.m_lf;
    for (const FontLongKey &key : kFontLongKeys)
        profile->setValue(Key(fontSection, key.name), font.*key.field);
    for (const FontByteKey &key : kFontByteKeys)
        profile->setValue(Key(fontSection, key.name), int(font.*key.field));
    // Cut on saving as well as on loading, so the stored name never exceeds the limit even if the
    // field was set to a longer one.
    profile->setValue(Key(fontSection, kFaceNameKey),
                      QString::fromStdString(CutFaceName(QString::fromStdString(font.lfFaceName))));
    // Pushes the pending values to storage now instead of leaving it to the QSettings destructor.
    profile->sync();
}
