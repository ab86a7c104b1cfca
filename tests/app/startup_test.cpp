// Start-up: the single instance, the language choice, the main window and the engine's objects.
#include "app_fixture.h"

#include "app/card_operation_runner.h"
#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/operations/engine_globals.h"
#include "platform/reader/reader_drive.h"

#include <QComboBox>

namespace {

// Runs the real application object through its start. The constructor settles the language from
// SysConfig.ini, InitInstance creates the main window and the global engine objects, and
// DestroyMainFrame sets the checked globals back to null. The file therefore has to be written
// before the object is constructed. Message boxes are collected in m_boxes, so a test can check
// what the user would have been told.
class StartupTest : public AppTest
{
};

TEST_F(StartupTest, OpensTheMainWindowWithTheEngineObjectsAndTheVirtualReader)
{
    CQuorvaneApp app;
    ASSERT_EQ(app.InitInstance(), 1);
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Quorvane v1.3      2011-05-11"));
    EXPECT_EQ(g_pMainFrame, frame);
    EXPECT_NE(g_pOutputPane, nullptr);
    EXPECT_NE(g_pApduPane, nullptr);
    ASSERT_NE(g_pCommandBuilder, nullptr);
    EXPECT_NE(g_pCardManagerConfig, nullptr);
    EXPECT_NE(g_pKeySetStore, nullptr);
    EXPECT_NE(g_pAESKeySetStore, nullptr);
    EXPECT_NE(g_pSecurityChannelConfig, nullptr);
    EXPECT_NE(g_pGPSCP03, nullptr);
    // Compares bare addresses: the builder must start with this very channel object, not an equal
    // one.
    EXPECT_EQ(static_cast<void *>(g_pCommandBuilder->GetSecurityChannel()),
              static_cast<void *>(g_pGPSCP02));
    // The reader list fills once its listing, a card operation, has run.
    frame->Runner().WaitIdle();
    EXPECT_GE(frame->ReaderCombo()->findText(QString::fromLatin1(kVirtualReaderName)), 0);
    EXPECT_TRUE(m_boxes.empty());

    app.DestroyMainFrame();
    EXPECT_EQ(g_pCommandBuilder, nullptr);
    EXPECT_EQ(g_pMainFrame, nullptr);
}

TEST_F(StartupTest, ASecondInstanceSaysTheProgramIsRunningAndEnds)
{
    CQuorvaneApp first;
    ASSERT_EQ(first.InitInstance(), 1);
    {
        // The inner scope ends the second instance while the first still runs. InitInstance
        // returns 0 for it, and it gets no main window.
        CQuorvaneApp second;
        EXPECT_EQ(second.InitInstance(), 0);
        EXPECT_EQ(second.MainFrame(), nullptr);
    }
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], QStringLiteral("The program is running."));
}

struct LanguageCase
{
    // Becomes part of the test's name, so it must be unique and free of spaces and punctuation.
    const char *name;
    const char *file; // nullptr: no SysConfig.ini at all
    int chinese;
};

class LanguageTest : public AppTest, public ::testing::WithParamInterface<LanguageCase>
{
};

TEST_P(LanguageTest, ChoosesChineseUnlessTheSettingBeginsWithZero)
{
    if (GetParam().file)
        WriteSysConfig(GetParam().file);
    // Construction is enough to set the language; InitInstance is not called.
    CQuorvaneApp app;
    EXPECT_EQ(g_bChineseLanguage, GetParam().chinese);
}

// A missing file or key gives 0, whereas a key with an empty value gives 1, because that value
// does not begin with zero. "05" does, and gives 0.
INSTANTIATE_TEST_SUITE_P(Settings, LanguageTest,
                         ::testing::Values(LanguageCase{"NoFile", nullptr, 0},
                                           LanguageCase{"Zero", "[SysParam]\r\nLanguage=0\r\n", 0},
                                           LanguageCase{"One", "[SysParam]\r\nLanguage=1\r\n", 1},
                                           LanguageCase{"Empty", "[SysParam]\r\nLanguage=\r\n", 1},
                                           LanguageCase{"NoKey", "[SysParam]\r\nOther=1\r\n", 0},
                                           LanguageCase{"OtherCase",
                                                        "[sysparam]\r\nlanguage=05\r\n", 0}),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
