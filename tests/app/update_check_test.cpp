// Check For Updates against the real server for several releases, the splash's chain and its
// minimum time on a test clock, and what the start-up takes from the sign-in answer.
#include "app_fixture.h"

#include "app/check_update_dlg.h"
#include "app/server_session_link.h"
#include "app/start_dlg.h"
#include "server_process.h"
#include "server/wire/message_bases.h"

#include <QLabel>

#include <atomic>

namespace {

class UpdateCheck : public AppTest
{
};

TEST_F(UpdateCheck, TheDialogComparesTheServersReleaseWithTheBuiltInOne)
{
    struct Case
    {
        int major, minor;
        bool newer;
    };
    for (const Case &c : {Case{1, 3, false}, Case{1, 4, true}, Case{2, 0, true}, Case{0, 9, false}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // Only the version changes from row to row. The digest, notes and date stay fixed, so the
        // expectations below can be literals.
        ServerProcess server("[Release]\nMajor=" + std::to_string(c.major) + "\nMinor=" +
                             std::to_string(c.minor) +
                             "\nKitDigest=00112233445566778899AABBCCDDEEFF00112233\n"
                             "Notes=<b>Fixes</b>\nDate=20261224183005\n");
        ASSERT_TRUE(server.Running());
        SetGeneralServer("127.0.0.1", server.Port());
        CCheckUpdateDlg dialog;
        // The check runs while events are processed, and the Check button being enabled again
        // marks its end. The texts are read only after that.
        ASSERT_TRUE(WaitFor([&] { return dialog.CheckEnabled(); }));
        EXPECT_EQ(dialog.LatestVersionText().toStdString(),
                  std::to_string(c.major) + "." + std::to_string(c.minor));
        // The server's 20261224183005 is year, month, day, hour, minute and second without
        // separators. The dialog splits it and puts four spaces between date and time.
        EXPECT_EQ(dialog.ReleaseTimeText(), QStringLiteral("2026-12-24    18:30:05"));
        EXPECT_EQ(dialog.DigestText(), QStringLiteral("00112233445566778899AABBCCDDEEFF00112233"));
        EXPECT_EQ(dialog.UpdateEnabled(), c.newer);
        // The two marks exclude each other: for 1.4 the new-version mark shows and the latest mark
        // does not, for 1.3 the reverse.
        EXPECT_EQ(dialog.NewVersionShown(), c.newer);
        EXPECT_EQ(dialog.LatestShown(), !c.newer);
        // The notes hold a bold tag on purpose. A QLabel left at its default format would detect
        // and render it, so the format itself is checked.
        const QLabel *content = dialog.findChild<QLabel *>(QStringLiteral("ReleaseContent"));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->textFormat(), Qt::PlainText) << "server texts are not rich text";
        EXPECT_TRUE(m_boxes.empty());
    }
}

TEST_F(UpdateCheck, NoServerGivesTheCheckFailureAndCheckComesBack)
{
    SetGeneralServer("127.0.0.1", 1);
    CCheckUpdateDlg dialog;
    ASSERT_TRUE(WaitFor([&] { return dialog.CheckEnabled(); }));
    // This must be an ASSERT, because the next line indexes the first box.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].startsWith(QStringLiteral("There are some problem at check for updates")));
    EXPECT_FALSE(dialog.UpdateEnabled());
}

// A clock that only moves when told to: the splash's wait is recorded, not slept.
struct FakeClock
{
    std::atomic<long> now{0};
    // -1 means that sleep was not called at all, which a recorded wait of 0 could not express.
    std::atomic<long> slept{-1};
    SplashClock Clock()
    {
        // Both functions capture this object, so it must outlive the splash that gets them. The
        // test declares the clock before the splash for that reason.
        SplashClock c;
        c.now = [this] { return std::chrono::milliseconds(now.load()); };
        c.sleep = [this](std::chrono::milliseconds ms) { slept = long(ms.count()); };
        return c;
    }
};

TEST_F(UpdateCheck, TheSplashShowsEachStepAndWaitsFourSecondsOnlyAfterAFullChain)
{
    struct Case
    {
        bool reachedEnd;
        long chainMs;
        long expectedSleep;
    };
    // A full chain of 1500 ms leaves 4000 - 1500 = 2500 ms to wait. One of 5000 ms is already past
    // the minimum, and a chain that stopped early does not wait even after 100 ms.
    for (const Case &c : {Case{true, 1500, 2500}, Case{true, 5000, -1}, Case{false, 100, -1}}) {
        FakeClock clock;
        std::vector<std::string> shown;
        CStartDlg *dialog = nullptr;
        CStartDlg splash(
            [&](const std::function<void(const std::string &)> &step) {
                step("QUOR system signing......");
                // Moving the clock inside the chain gives the chain its length as the splash
                // measures it, without real time passing.
                clock.now += c.chainMs;
                StartupChainResult r;
                r.reachedEnd = c.reachedEnd;
                return r;
            },
            clock.Clock());
        dialog = &splash;
        // Nothing here closes the dialog, so exec returns only because the splash ends itself once
        // its chain has run.
        splash.exec();
        EXPECT_EQ(clock.slept.load(), c.expectedSleep);
        EXPECT_EQ(dialog->StatusText(), QStringLiteral("QUOR system signing......"));
        EXPECT_EQ(splash.Result().reachedEnd, c.reachedEnd);
        EXPECT_FALSE(splash.isVisible());
    }
}

TEST(UpdateCheckRules, GuideTextsAreTakenOnlyAsWebAddressesAndVersionsCompareWithOneThree)
{
    const QString fallback = QStringLiteral("https://fallback");
    struct Case
    {
        const char *text;
        const char *expected;
    };
    // The http and https texts come back unchanged. A file path, a script and plain words all give
    // the fallback.
    for (const Case &c : {Case{"https://guide.example/cn", "https://guide.example/cn"},
                          Case{"http://guide.example", "http://guide.example"},
                          Case{"file:///etc/passwd", "https://fallback"},
                          Case{"javascript:alert(1)", "https://fallback"},
                          Case{"not a url", "https://fallback"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ServerSessionLink::GuideAddress(c.text, fallback), QString::fromLatin1(c.expected));
    }
    auto newer = [](int major, int minor) {
        VersionRecord v;
        v.major = uint8_t(major);
        v.minor = uint8_t(minor);
        return ServerSessionLink::IsNewerThanBuiltIn(v);
    };
    EXPECT_FALSE(newer(1, 3));
    EXPECT_TRUE(newer(1, 4));
    EXPECT_TRUE(newer(2, 0));
    EXPECT_FALSE(newer(0, 9));
}

} // namespace
