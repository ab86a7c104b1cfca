/*
 * Checks how a CAP archive is loaded, from memory and from disk, and which result code a damaged
 * one gives. Small builders assemble component bytes, DemoItems puts them into a valid four-entry
 * archive, and the tests replace, remove or corrupt one part of it before loading. A real sample
 * file backs up the built ones. Several tests load twice into one CapFile, so they also show that
 * nothing of an earlier load is left behind.
 */
#include "engine/cap/cap_file.h"

#include "tests/support/cap_archive.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes its text by value because it strips the spaces from it; other separators are not removed.
Bytes Hex(std::string hex)
{
    std::erase(hex, ' ');
    return FromHex(hex);
}

using testing_support::CapComponent;
using testing_support::MakeZip;
using testing_support::ZipItem;

// Minor goes before major in the bytes, so version 1.2 is stored as 02 01. The AID length is
// written unchecked, which lets the refusal cases build AIDs of 4 and 17 bytes. An empty name
// leaves out its length byte too, so the component ends with the AID.
Bytes HeaderComponent(uint8_t major, uint8_t minor, const Bytes &aid, const std::string &name)
{
    Bytes content = Hex("DECAFFED 01 02 04");
    content.push_back(minor);
    content.push_back(major);
    content.push_back(static_cast<uint8_t>(aid.size()));
    content.insert(content.end(), aid.begin(), aid.end());
    if (!name.empty()) {
        content.push_back(static_cast<uint8_t>(name.size()));
        content.insert(content.end(), name.begin(), name.end());
    }
    return CapComponent(1, content);
}

// Writes a count, then for each applet its AID length, AID and a two-byte install offset, high
// byte first. The offsets run 0x10, 0x11 and so on, so that mixed-up entries show.
Bytes AppletComponent(const std::vector<Bytes> &aids)
{
    Bytes content = {static_cast<uint8_t>(aids.size())};
    for (size_t i = 0; i < aids.size(); ++i) {
        content.push_back(static_cast<uint8_t>(aids[i].size()));
        content.insert(content.end(), aids[i].begin(), aids[i].end());
        content.push_back(0x00);
        content.push_back(static_cast<uint8_t>(0x10 + i));
    }
    return CapComponent(3, content);
}

const std::string kFolder = "com/acme/demo/javacard/";
const Bytes kPackageAid = Hex("A0 00 00 06 47 01");

// The order matters: tests pick items by position, 0 Header, 1 Directory, 2 Applet, 3 Method. The
// 300 content bytes of Method need both bytes of the component's size field.
std::vector<ZipItem> DemoItems()
{
    return {
        {kFolder + "Header.cap", HeaderComponent(1, 2, kPackageAid, "com/acme/demo")},
        {kFolder + "Directory.cap", CapComponent(2, Hex("00 11 22 33"))},
        {kFolder + "Applet.cap",
         AppletComponent({Hex("A0 00 00 06 47 01 01"), Hex("A0 00 00 06 47 01 02 03")})},
        {kFolder + "Method.cap", CapComponent(7, Bytes(300, 0x5A))},
    };
}

// The archive bytes are gone when this returns, while tests go on reading component data through
// cap. CapFile therefore has to hold its own copy.
int LoadZip(CapFile &cap, const std::vector<ZipItem> &items)
{
    const Bytes zip = MakeZip(items);
    return cap.LoadBytes(zip.data(), zip.size());
}

std::string AidHex(const uint8_t *aid, uint32_t length)
{
    return ToHex({aid, length});
}

TEST(CapFile, HelloWorld)
{
    CapFile cap;
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    EXPECT_EQ(cap.GetFileSize(), 2449);
    EXPECT_EQ(AidHex(cap.GetPackageAid(), cap.GetPackageAidLength()), "D0D1D2D3D4D501");
    ASSERT_EQ(cap.GetAppletCount(), 1u);
    const CapAppletEntry &applet = cap.GetAppletTable()[0];
    EXPECT_EQ(AidHex(applet.aid.data(), applet.aidLength), "D0D1D2D3D4D50101");
    // The 20 bytes of this Header are used up by the head of 3, the fixed fields of 10 and the AID
    // of 7, so no name follows.
    EXPECT_EQ(cap.GetPackageName(), nullptr);

    // The sizes the archive lists for its stored entries; there is no Export component.
    const struct
    {
        const char *name;
        uint32_t size;
        uint8_t tag;
    } components[] = {{"Header.cap", 20, 1},       {"Directory.cap", 34, 2},
                      {"Applet.cap", 15, 3},       {"Import.cap", 14, 4},
                      {"ConstantPool.cap", 41, 5}, {"Class.cap", 15, 6},
                      {"Method.cap", 62, 7},       {"StaticField.cap", 28, 8},
                      {"RefLocation.cap", 18, 9},  {"Export.cap", 0, 0}};
    for (const auto &c : components) {
        EXPECT_EQ(cap.GetComponentSize(c.name), c.size) << c.name;
        const uint8_t *data = cap.GetComponentData(c.name);
        ASSERT_NE(data, nullptr) << c.name;
        // A known component that is absent gives size 0 and a pointer to the start of the file,
        // not null. Callers have to test the size, not the pointer.
        if (c.size == 0) {
            EXPECT_EQ(data, cap.GetFileData()) << c.name;
            continue;
        }
        EXPECT_EQ(data[0], c.tag) << c.name;
        // The size field leaves out the three bytes of tag and size: the 20-byte Header states 17.
        EXPECT_EQ(static_cast<uint32_t>(data[1] << 8 | data[2]) + 3u, c.size) << c.name;
        // The pointer leads into the loaded file itself, and the component has to end within its
        // 2449 bytes.
        EXPECT_LE(static_cast<size_t>(data - cap.GetFileData()) + c.size, 2449u) << c.name;
    }
    // Unlike Export.cap above, this name gives null together with size 0.
    EXPECT_EQ(cap.GetComponentSize("Descriptor.cap"), 0u);
    EXPECT_EQ(cap.GetComponentData("Descriptor.cap"), nullptr);
}

TEST(CapFile, BuiltArchive)
{
    CapFile cap;
    ASSERT_EQ(LoadZip(cap, DemoItems()), 0);
    EXPECT_EQ(AidHex(cap.GetPackageAid(), cap.GetPackageAidLength()), "A00000064701");
    EXPECT_EQ(cap.GetMajorVersion(), 1);
    EXPECT_EQ(cap.GetMinorVersion(), 2);
    EXPECT_STREQ(cap.GetVersionText(), "1.2");
    ASSERT_NE(cap.GetPackageName(), nullptr);
    EXPECT_STREQ(cap.GetPackageName(), "com/acme/demo");
    ASSERT_EQ(cap.GetAppletCount(), 2u);
    // The first AID has 7 bytes and this one 8, so the second entry is found only by stepping over
    // the first by its real length.
    EXPECT_EQ(AidHex(cap.GetAppletTable()[1].aid.data(), cap.GetAppletTable()[1].aidLength),
              "A000000647010203");
    EXPECT_EQ(cap.GetAppletTable()[0].installMethodOffset, 0x10u);
    EXPECT_EQ(cap.GetAppletTable()[1].installMethodOffset, 0x11u);
    EXPECT_EQ(cap.GetComponentSize("Method.cap"), 303u);
    // Index 302 is the last of 303 bytes: 3 of head and 300 of content.
    EXPECT_EQ(cap.GetComponentData("Method.cap")[302], 0x5A);
    EXPECT_EQ(cap.GetComponentSize("Import.cap"), 0u);

    // The same archive read from a file; loading again replaces what the last load held.
    const std::string path = ::testing::TempDir() + "/cap_file_test_demo.cap";
    const Bytes zip = MakeZip(DemoItems());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Load reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(zip.data()),
               static_cast<std::streamsize>(zip.size()));
    // This file has an Import component of 14 bytes and the demo archive has none, so a leftover
    // would show in the size check below.
    ASSERT_EQ(cap.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    ASSERT_EQ(cap.Load(path), 0);
    EXPECT_EQ(cap.GetAppletCount(), 2u);
    EXPECT_EQ(cap.GetComponentSize("Import.cap"), 0u);
    std::filesystem::remove(path);
}

// The package name is optional: a Header of 13 bytes and a 5-byte AID is a whole Header.
TEST(CapFile, HeaderWithoutPackageNameLoadsWithItsAid)
{
    auto items = DemoItems();
    items[0] = {kFolder + "Header.cap", HeaderComponent(1, 2, Hex("A0 00 00 06 47"), "")};
    CapFile cap;
    ASSERT_EQ(LoadZip(cap, items), 0);
    EXPECT_EQ(cap.GetComponentSize("Header.cap"), 18u);
    EXPECT_EQ(AidHex(cap.GetPackageAid(), cap.GetPackageAidLength()), "A000000647");
    EXPECT_EQ(cap.GetPackageName(), nullptr);
    EXPECT_STREQ(cap.GetVersionText(), "1.2");
}

// Only the components must be stored: a deflated manifest beside them is no reason to refuse.
TEST(CapFile, DeflatedManifestBesideStoredComponentsLoads)
{
    auto items = DemoItems();
    // The last field of the item, true, asks for deflating. Standing first, the manifest also
    // moves the components away from the start of the file.
    items.insert(items.begin(),
                 {"META-INF/MANIFEST.MF", {'M', 'a', 'n', 'i', 'f', 'e', 's', 't', '\n'}, true});
    CapFile cap;
    ASSERT_EQ(LoadZip(cap, items), 0);
    EXPECT_EQ(AidHex(cap.GetPackageAid(), cap.GetPackageAidLength()), "A00000064701");
    EXPECT_EQ(cap.GetAppletCount(), 2u);
}

TEST(CapFile, MissingHeaderOrApplet)
{
    auto items = DemoItems();
    // Applet is removed first so that Header keeps position 0 for the second step.
    items.erase(items.begin() + 2); // Applet
    CapFile cap;
    ASSERT_EQ(LoadZip(cap, items), 0);
    EXPECT_EQ(cap.GetAppletCount(), 0u);
    EXPECT_EQ(cap.GetPackageAidLength(), 6u);

    items.erase(items.begin()); // Header
    // The same CapFile is loaded again, so the AID, version text and name of the load before have
    // to be cleared even though no Header replaces them.
    ASSERT_EQ(LoadZip(cap, items), 0);
    EXPECT_EQ(cap.GetPackageAidLength(), 0u);
    EXPECT_STREQ(cap.GetVersionText(), "");
    EXPECT_EQ(cap.GetPackageName(), nullptr);
    EXPECT_EQ(cap.GetComponentSize("Header.cap"), 0u);
    EXPECT_EQ(cap.GetComponentSize("Directory.cap"), 7u);
}

TEST(CapFile, OnlyTheExactFileNameIsAComponent)
{
    auto items = DemoItems();
    // The new name still ends in "Header.cap", so a lookup that compared only the end of the path
    // would take it.
    items[0].name = kFolder + "OldHeader.cap";
    CapFile cap;
    ASSERT_EQ(LoadZip(cap, items), 0);
    EXPECT_EQ(cap.GetComponentSize("Header.cap"), 0u);
    EXPECT_EQ(cap.GetPackageAidLength(), 0u);
}

struct BadCase
{
    const char *what;
    int index; // the item replaced
    ZipItem item;
    // The codes separate the causes: 5 for a deflated or malformed component, 6 for an entry that
    // does not hold the size it states, 7 for a package AID length and 8 for an applet AID length
    // outside 5 to 16.
    int result;
};

TEST(CapFile, RefusesBadComponents)
{
    // Where two rules could apply, the bytes decide which one is met. The package AID that runs
    // past its component states 16, a permitted length, but 6 bytes follow, so the result is 5 and
    // not 7. The name case states 9 bytes and has 1. The applet count case states 2 entries, while
    // its 9 content bytes (1 + 1 + 5 + 2) hold one. The 101 applets are otherwise well formed, so
    // their number alone is refused.
    const std::vector<BadCase> cases = {
        {"deflated header",
         0,
         {kFolder + "Header.cap", HeaderComponent(1, 2, kPackageAid, ""), true},
         5},
        {"deflated method", 3, {kFolder + "Method.cap", CapComponent(7, Bytes(40, 1)), true}, 5},
        {"tag differs", 1, {kFolder + "Directory.cap", CapComponent(3, Hex("00"))}, 5},
        {"header cut before the AID length",
         0,
         {kFolder + "Header.cap", CapComponent(1, Hex("DECAFFED 01 02 04 00 01"))},
         5},
        {"package AID of 4",
         0,
         {kFolder + "Header.cap", HeaderComponent(1, 0, Hex("A0 00 00 06"), "ab")},
         7},
        {"package AID of 17",
         0,
         {kFolder + "Header.cap", HeaderComponent(1, 0, Bytes(17, 0xA0), "")},
         7},
        {"package AID past the component",
         0,
         {kFolder + "Header.cap", Hex("01 00 10 DECAFFED 01 02 04 00 01 10 A0 00 00 06 47 01")},
         5},
        {"package name past the component",
         0,
         {kFolder + "Header.cap", Hex("01 00 11 DECAFFED 01 02 04 00 01 05 A0 00 00 06 47 09 41")},
         5},
        {"applet AID of 17", 2, {kFolder + "Applet.cap", AppletComponent({Bytes(17, 0xA0)})}, 8},
        {"applet AID of 4",
         2,
         {kFolder + "Applet.cap", AppletComponent({Hex("A0000006"), Hex("A000000647")})},
         8},
        {"applet count past the component",
         2,
         {kFolder + "Applet.cap", Hex("03 00 09 02 05 A0 00 00 06 47 00 10")},
         5},
        {"applet shorter than its fields",
         2,
         {kFolder + "Applet.cap", Hex("03 00 06 01 02 A0 00 00 00")},
         5},
        {"more than 100 applets",
         2,
         {kFolder + "Applet.cap", AppletComponent(std::vector<Bytes>(101, Hex("A000000647")))},
         5},
        {"size field past the entry", 1, {kFolder + "Directory.cap", Hex("02 00 09 00 11 22")}, 6},
        {"entry shorter than a component head", 1, {kFolder + "Directory.cap", Hex("02 00")}, 6},
    };
    for (const BadCase &c : cases) {
        // A new item list and a new CapFile per case keep one fault from reaching the next.
        auto items = DemoItems();
        items[static_cast<size_t>(c.index)] = c.item;
        CapFile cap;
        EXPECT_EQ(LoadZip(cap, items), c.result) << c.what;
    }
}

TEST(CapFile, RefusesBrokenArchives)
{
    const Bytes zip = MakeZip(DemoItems());
    // A ZIP without a comment ends in a 22-byte end record, so this is where that record starts.
    const size_t end = zip.size() - 22;
    const struct
    {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not an archive", Bytes(100, 0x41)},
        {"cut inside the directory", Bytes(zip.begin(), zip.begin() + static_cast<long>(end - 10))},
        {"cut after the first entry", Bytes(zip.begin(), zip.begin() + 200)},
    };
    for (const auto &c : cases) {
        CapFile cap;
        EXPECT_EQ(cap.LoadBytes(c.bytes.data(), c.bytes.size()), 6) << c.what;
    }

    // The directory's offset and size, an entry's local header offset and stored size pointing
    // past the file.
    auto patched = [&](size_t at, uint32_t value) {
        Bytes b = zip;
        // ZIP stores its numbers low byte first.
        for (size_t i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        CapFile cap;
        return cap.LoadBytes(b.data(), b.size());
    };
    // The end record holds the directory offset at 16. Two of its four bytes are enough here, as
    // the demo archive is far smaller than 64 KiB.
    const size_t directory = static_cast<size_t>(zip[end + 16] | zip[end + 17] << 8);
    EXPECT_EQ(patched(end + 16, 0xFFFFFF00), 6);
    EXPECT_EQ(patched(end + 12, 0x7FFFFFFF), 6);
    // Offset 42 of a directory entry is its local header offset. The value is chosen near the
    // 32-bit limit: adding the 30 bytes of a local header in 32 bits would wrap 0xFFFFFFF0 to 14,
    // which lies inside the file, so the bounds check must not wrap.
    EXPECT_EQ(patched(directory + 42, 0xFFFFFFF0), 6);
    EXPECT_EQ(patched(directory + 20, 0x7FFFFFF0), 6);
}

// A file of this test process's own folder.
std::string OwnPath(const std::string &name)
{
    // The variable may be unset, in which case getenv gives null and the temporary folder is used.
    const char *home = std::getenv("QUORVANE_HOME");
    return (std::filesystem::path(home != nullptr ? home : ::testing::TempDir()) / name).string();
}

void WriteBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// One flipped byte inside a component entry is caught by the entry's CRC-32; entries that are no
// component are not read and not checked.
TEST(CapFile, RefusesAComponentThatFailsItsChecksum)
{
    const Bytes zip = MakeZip(DemoItems());
    {
        CapFile cap;
        ASSERT_EQ(cap.LoadBytes(zip.data(), zip.size()), 0);
        for (const char *name : {"Header.cap", "Directory.cap", "Applet.cap", "Method.cap"}) {
            // The last content byte: the component still parses, only its checksum is wrong.
            const auto at = static_cast<size_t>(cap.GetComponentData(name) - cap.GetFileData()) +
                            cap.GetComponentSize(name) - 1;
            Bytes damaged = zip;
            // The archive offset taken from the intact load also fits this copy. Flipping one bit
            // of the last byte leaves the tag and the length fields as they were.
            damaged[at] ^= 0x01;
            CapFile other;
            EXPECT_EQ(other.LoadBytes(damaged.data(), damaged.size()), CapFile::kOutOfFile) << name;
        }
    }
    auto items = DemoItems();
    items.push_back({"META-INF/MANIFEST.MF", Bytes{'M', 'f'}});
    Bytes withManifest = MakeZip(items);
    // In a local entry the content follows the name directly, so name plus content finds the data;
    // the directory repeats the name without the content. The name part has 11 letters, hence the
    // + 11 for the first content byte.
    const size_t manifestData =
        FindBytes(withManifest.data(), static_cast<int>(withManifest.size()),
                  reinterpret_cast<const uint8_t *>("MANIFEST.MFMf"), 13);
    ASSERT_GT(manifestData, 0u);
    withManifest[manifestData + 11] ^= 0x01;
    CapFile cap;
    EXPECT_EQ(cap.LoadBytes(withManifest.data(), withManifest.size()), 0);

    // helloworld.cap with one byte of its Method component flipped, read from a file.
    CapFile hello;
    ASSERT_EQ(hello.Load(std::string(QUORVANE_SHARED_TESTDATA) + "/helloworld.cap"), 0);
    // Copied out first, because hello is loaded again below and its buffer is then replaced.
    Bytes file(hello.GetFileData(), hello.GetFileData() + hello.GetFileSize());
    // Offset 5 lies behind the three head bytes, so tag and size stay valid and the checksum is
    // what fails.
    file[static_cast<size_t>(hello.GetComponentData("Method.cap") - hello.GetFileData()) + 5] ^=
        0x80;
    const std::string path = OwnPath("flipped-method.cap");
    WriteBytes(path, file);
    EXPECT_EQ(hello.Load(path), CapFile::kOutOfFile);
}

// Load refuses a file over 16 MiB from its size alone; one of exactly 16 MiB is read and parsed.
TEST(CapFile, RefusesAFileOverSixteenMebibytesBeforeReadingIt)
{
    const std::string path = OwnPath("oversized.cap");
    // resize_file needs an existing file, so an empty one is created first.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    const struct
    {
        // Wide enough for 2^32, which cut to 32 bits would be 0 and pass as a small file.
        uintmax_t size;
        int result;
    } cases[] = {
        {(16u << 20) + 1, CapFile::kCannotOpen},
        {uintmax_t(1) << 32, CapFile::kCannotOpen},
        {16u << 20, CapFile::kOutOfFile}, // read whole: zeros hold no archive
    };
    for (const auto &c : cases) {
        std::filesystem::resize_file(path, c.size); // sparse: no disk space needed
        CapFile cap;
        EXPECT_EQ(cap.Load(path), c.result) << c.size;
        // A file refused for its size leaves the model empty, while one that was read but not
        // parsed still reports its size.
        EXPECT_EQ(cap.GetFileSize(), c.result == CapFile::kCannotOpen ? 0 : int(c.size));
    }
    std::filesystem::remove(path);
}

TEST(CapFile, MissingFile)
{
    CapFile cap;
    EXPECT_EQ(cap.Load(::testing::TempDir() + "/no-such-file.cap"), 1);
    // A directory exists but cannot be read as a file; it gives the same code as a missing path.
    EXPECT_EQ(cap.Load(::testing::TempDir()), 1);
}

TEST(CapFile, ResetEmptiesTheModel)
{
    CapFile cap;
    ASSERT_EQ(LoadZip(cap, DemoItems()), 0);
    // After Reset the version text is an empty string, while the package name is null, just as
    // after a load without a Header.
    cap.Reset();
    EXPECT_EQ(cap.GetFileSize(), 0);
    EXPECT_EQ(cap.GetPackageAidLength(), 0u);
    EXPECT_EQ(cap.GetAppletCount(), 0u);
    EXPECT_STREQ(cap.GetVersionText(), "");
    EXPECT_EQ(cap.GetPackageName(), nullptr);
    EXPECT_EQ(cap.GetComponentSize("Header.cap"), 0u);
}

TEST(CapFile, FindBytes)
{
    const Bytes buffer = Hex("01 02 03 02 03");
    const Bytes p23 = Hex("02 03");
    const Bytes p34 = Hex("03 04");
    const int n = static_cast<int>(buffer.size());
    // 02 03 stands at 1 and at 3; the first match counts.
    EXPECT_EQ(FindBytes(buffer.data(), n, p23.data(), 2), 1);
    // The buffer ends in 03, so the search must not look past the end for the 04.
    EXPECT_EQ(FindBytes(buffer.data(), n, p34.data(), 2), -1);
    EXPECT_EQ(FindBytes(buffer.data(), n, buffer.data(), n), 0);
    // A buffer shorter than the pattern gives -1, and so does the negative length below.
    EXPECT_EQ(FindBytes(buffer.data(), 1, p23.data(), 2), -1);
    EXPECT_EQ(FindBytes(buffer.data(), -1, p23.data(), 2), -1);
}

} // namespace
