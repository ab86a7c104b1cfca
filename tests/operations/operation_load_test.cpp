// Loading helloworld.cap and the INSTALL variants against the virtual card.

#include "operation_fixture.h"

#include "engine/cap/cap_file.h"

#include "tests/support/builder_cap.h"
#include "util/hex.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace optest;

namespace {

const std::string kAppletHex = "D0D1D2D3D4D50101";
const std::string kSsdHex = "D0D1D2D3D4D50102";

CapFile HelloWorld()
{
    CapFile cap;
    EXPECT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    return cap;
}

std::string PackageHex(const CapFile &cap)
{
    return ToHex({cap.GetPackageAid(), cap.GetPackageAidLength()});
}

// "LL<aid>" of a one-byte length and the AID's hex.
std::string Lv(const std::string &hex)
{
    char length[3];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(hex.size() / 2));
    return length + hex;
}

InstallRequest Install(const CapFile &cap, const std::string &instance, uint8_t privilege,
                       uint8_t makeSelectable)
{
    InstallRequest r;
    r.elfAid.assign(cap.GetPackageAid(), cap.GetPackageAid() + cap.GetPackageAidLength());
    r.moduleAid = FromHex(kAppletHex);
    r.applicationAid = FromHex(instance);
    r.privileges = {privilege};
    r.parameters = {0xC9, 0x00};
    r.makeSelectable = makeSelectable;
    return r;
}

class LoadFlow : public OperationTest, public ::testing::WithParamInterface<ChannelCase>
{
};

// helloworld.cap loaded, installed, made selectable, personalised, registry-updated and extradited
// under each channel; the commands are checked in the card's record.
TEST_P(LoadFlow, LoadInstallAndTheInstallVariants)
{
    SetProtocol(GetParam().protocol);
    SetLevels(GetParam().level, GetParam().level);
    const CapFile cap = HelloWorld();
    const std::string pkg = PackageHex(cap);

    ASSERT_EQ(GpLoadElf(1, LoadRequest{}, cap), 0) << Log();
    std::vector<std::string> plain = PlainCommands();
    ASSERT_GT(plain.size(), 6u);
    EXPECT_EQ(plain[3], "80E40080" + Lv("4F" + Lv(pkg)));
    EXPECT_EQ(plain[4], "80E60200" + Lv(Lv(pkg) + "00000000"));
    const size_t loads = plain.size() - 5;
    for (size_t i = 0; i < loads; ++i) {
        char header[9];
        std::snprintf(header, sizeof header, "80E8%02X%02X", i + 1 == loads ? 0x80 : 0x00,
                      static_cast<unsigned>(i & 0xFF));
        EXPECT_EQ(plain[5 + i].substr(0, 8), header);
    }
    EXPECT_EQ(plain[5].substr(10, 2), "C4");
    EXPECT_TRUE(
        LogHasInOrder({"\r\nDelete Same ELF Aid...\r\n", " 6A88\r\n", "\r\nInstall for Load...\r\n",
                       "Load Apdu count : " + std::to_string(loads) + "\r\n",
                       "Load " + std::to_string(loads) + " Apdus Successful\r\n"}));
    EXPECT_EQ(LoggedCommands(), ReceivedCommands());
    ASSERT_NE(Card().FindLoadFile(FromHex(pkg)), nullptr);

    // Install with the delete of an instance that is not there: both DELETE answer 6A 88.
    Card().ClearCommandLog();
    m_log->Clear();
    ASSERT_EQ(GpInstallForInstall(1, Install(cap, kAppletHex, 0x00, 2)), 0) << Log();
    plain = PlainCommands();
    ASSERT_EQ(plain.size(), 6u);
    EXPECT_EQ(plain[3], "80E40000" + Lv("4F" + Lv(kAppletHex)));
    EXPECT_EQ(plain[4], "80E40080" + Lv("4F" + Lv(kAppletHex)));
    EXPECT_EQ(plain[5].substr(0, 8), "80E60400");
    EXPECT_TRUE(LogHasInOrder({"\r\nDelete (not related) Same App Instance Aid...\r\n", " 6A88\r\n",
                               "\r\nDelete (related) Same App Instance Aid...\r\n", " 6A88\r\n",
                               "\r\nInstall for Install...\r\n"}));
    const vcard::ApplicationEntry *app = Card().FindApplication(FromHex(kAppletHex));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->lifeCycle, 0x03);

    MakeSelectableRequest selectable;
    selectable.applicationAid = FromHex(kAppletHex);
    Card().ClearCommandLog();
    ASSERT_EQ(GpInstallForMakeSelectable(selectable), 0) << Log();
    EXPECT_EQ(PlainCommands().at(3), "80E60800" + Lv("0000" + Lv(kAppletHex) + "000000"));
    EXPECT_EQ(Card().FindApplication(FromHex(kAppletHex))->lifeCycle, 0x07);

    Card().ClearCommandLog();
    ASSERT_EQ(GpInstallForPersonalization(FromHex(kAppletHex)), 0) << Log();
    EXPECT_EQ(PlainCommands().at(3).substr(0, 8), "80E62000");
    EXPECT_TRUE(LogHasInOrder({"\r\nInstall for Persionalization...\r\n"}));

    // A second instance as a security domain, selectable at once (P1 0C).
    Card().ClearCommandLog();
    ASSERT_EQ(GpInstallForInstall(0, Install(cap, kSsdHex, 0x80, 1)), 0) << Log();
    EXPECT_EQ(PlainCommands().at(3).substr(0, 8), "80E60C00");

    RegistryUpdateRequest update;
    update.applicationAid = FromHex(kAppletHex);
    update.privileges = {0x04};
    Card().ClearCommandLog();
    ASSERT_EQ(GpInstallForRegistryUpdate(update), 0) << Log();
    EXPECT_EQ(PlainCommands().at(3).substr(0, 8), "80E64000");
    EXPECT_EQ(Card().FindApplication(FromHex(kAppletHex))->privileges[0], 0x04);
    EXPECT_TRUE(LogHasInOrder({"\r\nInstall for Registry Update...\r\n"}));

    ExtraditionRequest extradition;
    extradition.aid = FromHex(kAppletHex);
    extradition.sdAid = FromHex(kSsdHex);
    Card().ClearCommandLog();
    ASSERT_EQ(GpInstallForExtradition(extradition), 0) << Log();
    EXPECT_EQ(PlainCommands().at(3),
              "80E61000" + Lv(Lv(kSsdHex) + "00" + Lv(kAppletHex) + "000000"));
    EXPECT_EQ(ToHex(Card().FindApplication(FromHex(kAppletHex))->sdAid), kSsdHex);
    EXPECT_TRUE(LogHasInOrder({"\r\nInstall for Extradition...\r\n"}));
}

INSTANTIATE_TEST_SUITE_P(Channels, LoadFlow,
                         ::testing::Values(ChannelCase{4, 3, "Scp02Level3"},
                                           ChannelCase{4, 0, "Scp02Level0"},
                                           ChannelCase{5, 3, "Scp03Level3"},
                                           ChannelCase{5, 1, "Scp03Level1"}),
                         CaseName);

using LoadTest = OperationTest;

TEST_F(LoadTest, LoadParametersAndARefusedBlock)
{
    const CapFile cap = HelloWorld();
    LoadRequest request;
    request.parameters = FromHex("EF04C6021000");
    // Commands 0-2 open the channel, 3 is INSTALL [for load], 4 the first LOAD: 7 is LOAD 3.
    ForceSw(7, 0x6A80);
    EXPECT_EQ(GpLoadElf(0, request, cap), 1);
    const std::vector<std::string> plain = PlainCommands();
    EXPECT_EQ(plain.at(3), "80E60200" + Lv(Lv(PackageHex(cap)) + "000006EF04C602100000"));
    EXPECT_EQ(plain.size(), 8u);
    EXPECT_TRUE(LogHasInOrder(
        {"Load Apdu count : ", " 6A80\r\n", "Executing Load APDU (3) SW incorrect!\r\n"}));
    EXPECT_EQ(Log().find("Apdus Successful"), std::string::npos);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(LoadTest, InstallRefusedAndMakeSelectableFlag)
{
    const CapFile cap = HelloWorld();
    ASSERT_EQ(GpLoadElf(0, LoadRequest{}, cap), 0);
    Card().ClearCommandLog();
    // Only exactly 1 asks for make selectable.
    ASSERT_EQ(GpInstallForInstall(0, Install(cap, kAppletHex, 0x00, 1)), 0);
    EXPECT_EQ(PlainCommands().at(3).substr(0, 8), "80E60C00");
    EXPECT_EQ(Card().FindApplication(FromHex(kAppletHex))->lifeCycle, 0x07);
    // The same instance again is refused by the card.
    m_log->Clear();
    EXPECT_EQ(GpInstallForInstall(0, Install(cap, kAppletHex, 0x00, 1)), 1);
    EXPECT_TRUE(LogHasInOrder({"\r\nInstall for Install...\r\n",
                               "Executing Install for Install APDU SW incorrect!\r\n"}));
    // Personalisation of an unknown instance.
    m_log->Clear();
    EXPECT_EQ(GpInstallForPersonalization(FromHex("A0A1A2A3A4")), 1);
    EXPECT_NE(Log().find("Executing Install for Persionalization APDU SW incorrect!\r\n"),
              std::string::npos);
    // A channel that does not open stops the operation before any INSTALL.
    Card().InjectWrongCardCryptogram();
    Card().ClearCommandLog();
    EXPECT_EQ(GpInstallForMakeSelectable(MakeSelectableRequest{}), 1);
    EXPECT_EQ(PlainCommands().size(), 2u);
}

// A load file that needs more LOAD commands than a series holds is refused before INSTALL [for
// load] changes anything on the card.
TEST_F(LoadTest, TooBigALoadFileIsRefusedBeforeInstall)
{
    const CapBytes archive = MakeCapArchive({{"Header.cap", HeaderComponent21()},
                                             {"Applet.cap", AppletComponent14()},
                                             {"Class.cap", FillerComponent(6, 60000)},
                                             {"Method.cap", FillerComponent(7, 60000)},
                                             {"StaticField.cap", FillerComponent(8, 60000)},
                                             {"ConstantPool.cap", FillerComponent(5, 60000)}});
    CapFile cap;
    ASSERT_EQ(cap.LoadBytes(archive.data(), archive.size()), 0);
    EXPECT_EQ(GpLoadElf(1, LoadRequest{}, cap), 1);
    EXPECT_EQ(PlainCommands().size(), 3u);
    EXPECT_NE(Log().find("Get Load APDU failed(6)\r\n"), std::string::npos);
    // At level 0 the same file fits (blocks of 250 bytes): the series is sent.
    SetLevels(0, 0);
    UseCard(DefaultProfile());
    GpLoadElf(0, LoadRequest{}, cap);
    EXPECT_GT(PlainCommands().size(), 900u);
}

// An archive that parses but holds no Header component (an empty ZIP, say) has no package to load:
// refused before DELETE or INSTALL [for load], indeed before any command.
TEST_F(LoadTest, AnArchiveWithoutAHeaderIsRefusedBeforeAnyCommand)
{
    const CapBytes archives[] = {
        MakeCapArchive({}),
        MakeCapArchive(
            {{"Applet.cap", AppletComponent14()}, {"Method.cap", FillerComponent(7, 40)}}),
    };
    for (const CapBytes &archive : archives) {
        CapFile cap;
        ASSERT_EQ(cap.LoadBytes(archive.data(), archive.size()), 0);
        m_log->Clear();
        Card().ClearCommandLog();
        EXPECT_EQ(GpLoadElf(1, LoadRequest{}, cap), 1);
        EXPECT_TRUE(PlainCommands().empty());
        EXPECT_EQ(Log(), "Load file has no Header component!\r\n");
    }
}

// On a full disk the virtual card cannot store a load: the last LOAD is answered 65 81, the
// operation fails with its usual texts, and the card and its state file keep what they had.
TEST_F(LoadTest, ALoadTheCardCannotStoreFailsAndChangesNothing)
{
    // SCP03 with a random card challenge: opening the session writes no counter.
    vcard::CardProfile profile = DefaultProfile();
    profile.scp03I = 0x00;
    UseCard(profile);
    SetProtocol(5);
    const std::string path = std::string(std::getenv("QUORVANE_HOME")) + "/load-full-disk-state";
    std::filesystem::remove(path);
    ASSERT_EQ(Card().AttachStateFile(path), 0);
    const auto readState = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = readState();
    Card().FailStateWritesAfter(0);

    const CapFile cap = HelloWorld();
    EXPECT_EQ(GpLoadElf(1, LoadRequest{}, cap), 1);
    const size_t loads = PlainCommands().size() - 5;
    EXPECT_TRUE(LogHasInOrder(
        {"Load Apdu count : " + std::to_string(loads) + "\r\n", " 6581\r\n",
         "Executing Load APDU (" + std::to_string(loads - 1) + ") SW incorrect!\r\n"}));
    EXPECT_EQ(Log().find("Apdus Successful"), std::string::npos);
    EXPECT_EQ(Card().FindLoadFile({cap.GetPackageAid(), cap.GetPackageAidLength()}), nullptr);
    EXPECT_EQ(readState(), before);
    Card().FailStateWritesAfter(-1);
}

TEST_F(LoadTest, OversizedRequestFieldsAreRefusedBeforeAnythingIsSent)
{
    LoadRequest load;
    load.sdAid.assign(101, 0xA0);
    EXPECT_EQ(GpLoadElf(0, load, HelloWorld()), 1);
    InstallRequest install;
    install.privileges = {0, 0, 0, 0};
    EXPECT_EQ(GpInstallForInstall(0, install), 1);
    ExtraditionRequest extradition;
    extradition.parameters.assign(1025, 0);
    EXPECT_EQ(GpInstallForExtradition(extradition), 1);
    EXPECT_TRUE(PlainCommands().empty());
    EXPECT_TRUE(
        LogHasInOrder({"The security domain AID of the request has 101 bytes, more than 100!\r\n",
                       "The privileges of the request has 4 bytes, more than 3!\r\n"}));
}

} // namespace
