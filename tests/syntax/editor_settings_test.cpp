// The editor's options, colours and font in the application profile.

#include "scripting/editor/editor_settings.h"

#include "platform/profile/app_profile.h"

#include <gtest/gtest.h>

namespace {

// The profile is cleared on both sides of each test, so no test sees values left by another. Store
// and Stored open the profile anew on each call, going around the settings code so that its
// section and key names are checked too.
class EditorSettingsTest : public testing::Test
{
protected:
    void SetUp() override { profile::Open()->clear(); }
    void TearDown() override { profile::Open()->clear(); }
    static void Store(const QString &key, const QVariant &value)
    {
        auto settings = profile::Open();
        settings->setValue(key, value);
        settings->sync();
    }
    static QVariant Stored(const QString &key) { return profile::Open()->value(key); }
};

TEST_F(EditorSettingsTest, FreshProfileGivesTheDefaults)
{
    EditorSettings settings;
    // Two members are changed first, to show that loading puts the defaults back instead of
    // leaving alone what has no stored value.
    settings.m_nTabSize = 9;
    settings.m_lf.lfFaceName = "Other";
    LoadSettings(settings);
    EXPECT_EQ(settings.m_nWrapMode, 0);
    EXPECT_EQ(settings.m_bShowLineNumber, 1);
    EXPECT_EQ(settings.m_bShowSelectLine, 0);
    EXPECT_EQ(settings.m_bShowReturnLineToken, 0);
    EXPECT_EQ(settings.m_bShowTabSpace, 0);
    EXPECT_EQ(settings.m_nLanguage, 18);
    EXPECT_EQ(settings.m_nTabSize, 4);
    EXPECT_EQ(settings.m_nUndoLimits, 100);
    EXPECT_EQ(settings.m_lf, EditorFont{});
    // The literal values pin the defaults themselves; the comparison with EditorFont{} alone would
    // still pass if those were altered.
    EXPECT_EQ(settings.m_lf.lfFaceName, "Courier New");
    EXPECT_EQ(settings.m_lf.lfHeight, -16);
    EXPECT_EQ(settings.m_lf.lfWeight, 400);
    EXPECT_EQ(settings.m_colors, EditorColors{});
    EXPECT_EQ(settings.m_colors.m_clrNumberColor, 0x0568E7u);
    EXPECT_EQ(settings.m_colors.m_clrBKSelText, 0xEFC999u);
}

TEST_F(EditorSettingsTest, StoredValuesAreReadAndANegativeUndoDepthIsZero)
{
    Store("verOrar_Values/m_nUndoLimits", -5);
    // Language 8 reads its colours from the verOrar_Color_CPP section, so the comment colour
    // stored there must be the one loaded.
    Store("verOrar_Values/m_nLanguage", 8);
    Store("verOrar_Values/m_nWrapMode", 1);
    Store("verOrar_Color_CPP/m_clrCommentColor", 0x123456);
    // 257 is 0x101, whose low byte is 1; clamping to a byte would give 255 instead.
    Store("verOrar_Font/lfItalic", 257);
    Store("verOrar_Font/lfHeight", -20);
    EditorSettings settings;
    LoadSettings(settings);
    EXPECT_EQ(settings.m_nUndoLimits, 0);
    EXPECT_EQ(settings.m_nWrapMode, 1);
    EXPECT_EQ(settings.m_colors.m_clrCommentColor, 0x123456u);
    // A colour without a stored value keeps its default even though another one in the same
    // section is set.
    EXPECT_EQ(settings.m_colors.m_clrBkColor, EditorColors{}.m_clrBkColor);
    EXPECT_EQ(settings.m_lf.lfItalic, 1); // byte fields keep their low byte
    EXPECT_EQ(settings.m_lf.lfHeight, -20);
}

TEST_F(EditorSettingsTest, SavingAfterALanguageChangeWritesOnlyThatLanguagesColours)
{
    // No language is stored, so the load falls back to 18, whose colours come from the
    // verOrar_Color_RUVI section.
    Store("verOrar_Color_RUVI/m_clrBkColor", 0x111111);
    EditorSettings settings;
    LoadSettings(settings);
    ASSERT_EQ(settings.m_colors.m_clrBkColor, 0x111111u);

    settings.m_nLanguage = 8;
    LoadColors(settings, 8);
    // The new language has nothing stored, so every colour returns to its default and 0x111111
    // must not carry over.
    EXPECT_EQ(settings.m_colors, EditorColors{});
    settings.m_colors.m_clrTab = 0x222222;
    SaveSettings(settings, true);

    EXPECT_EQ(Stored("verOrar_Color_RUVI/m_clrBkColor").toInt(), 0x111111);
    // Checked with isValid() because toInt() gives 0 for a missing value too, which would not
    // prove that the key was never written.
    EXPECT_FALSE(Stored("verOrar_Color_RUVI/m_clrTab").isValid());
    EXPECT_EQ(Stored("verOrar_Color_CPP/m_clrTab").toInt(), 0x222222);
    // Colours still at their default are written as well, not just the changed one.
    EXPECT_EQ(Stored("verOrar_Color_CPP/m_clrBKSelText").toInt(),
              static_cast<int>(EditorColors{}.m_clrBKSelText));
    EXPECT_EQ(Stored("verOrar_Values/m_nLanguage").toInt(), 8);
    EXPECT_EQ(Stored("verOrar_Values/m_bAutoWordSelect").toInt(), 1);

    EditorSettings reloaded;
    LoadSettings(reloaded);
    EXPECT_EQ(reloaded.m_nLanguage, 8);
    EXPECT_EQ(reloaded.m_colors.m_clrTab, 0x222222u);
    EXPECT_EQ(reloaded.m_bAutoWordSelect, 1);
}

// This section is named "verOrar_ColorPlain text", with a space inside and no underscore after
// Color, unlike those of the other languages here. Changing the name would orphan colours already
// stored.
TEST_F(EditorSettingsTest, PlainTextColoursKeepTheBlankInTheirSectionName)
{
    EditorSettings settings;
    settings.m_nLanguage = kLanguagePlainText;
    settings.m_colors.m_clrCross = 0x010203;
    SaveSettings(settings, false);
    EXPECT_EQ(Stored("verOrar_ColorPlain text/m_clrCross").toInt(), 0x010203);
    EditorSettings reloaded;
    LoadColors(reloaded, kLanguagePlainText);
    EXPECT_EQ(reloaded.m_colors.m_clrCross, 0x010203u);
}

// The limit is 31 characters, not bytes. Each character here takes two bytes in UTF-8, so a cut at
// 31 bytes would keep 15 of them and split the next.
TEST_F(EditorSettingsTest, ALongFaceNameIsCutToTheFieldsCharacters)
{
    const QString longName = QString(40, QChar(0x00E9)); // 40 characters, 80 UTF-8 bytes
    Store("verOrar_Font/lfFaceName", longName);
    EditorSettings settings;
    LoadSettings(settings);
    EXPECT_EQ(QString::fromStdString(settings.m_lf.lfFaceName), longName.left(31));

    // Saving applies the same limit by itself: 50 letters in memory are stored as 31.
    settings.m_lf.lfFaceName = std::string(50, 'F');
    SaveSettings(settings, false);
    EXPECT_EQ(Stored("verOrar_Font/lfFaceName").toString(), QString(31, 'F'));
}

} // namespace
