#pragma once
// A Java Card CAP file held whole in memory. The file is a ZIP archive of component files; the
// model reads its central directory, finds each of the ten known components by its file name (the
// last path segment, such as ".../javacard/Header.cap") and keeps where the component lies in the
// file bytes. It parses the Header component (package AID, version, name) and the Applet component
// (applet AIDs and install-method offsets). Only entries stored without compression are usable, and
// only when their bytes match the CRC-32 the archive records for them.
//
// Every offset and length of the archive and of the components is checked against the file
// before use. Plain object, used by one thread at a time.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Index of the first occurrence of pattern in buffer (positions 0 to length - patternLength), or
// -1; -1 also for a negative length, an empty pattern or null pointers.
int FindBytes(const uint8_t *buffer, int length, const uint8_t *pattern, int patternLength);

struct CapComponentInfo
{
    uint32_t tag = 0;
    uint32_t offset = 0; // of the component's tag byte in the file; 0 when absent
    uint32_t size = 0;   // tag byte, two size bytes and content; 0 when absent
};

struct CapAppletEntry
{
    uint32_t aidLength = 0; // 5 to 16
    std::array<uint8_t, 100> aid{};
    uint32_t installMethodOffset = 0;
};

class CapFile
{
public:
    static constexpr uint32_t kMaxApplets = 100;

    // Results of Load and LoadBytes.
    static constexpr int kOk = 0;
    static constexpr int kCannotOpen = 1;    // missing, not a regular file, or too large (Load:
                                             // over 16 MiB, refused before reading; LoadBytes:
                                             // over 2 GiB)
    static constexpr int kShortRead = 3;     // fewer bytes read than the file's size
    static constexpr int kBadComponent = 5;  // an entry is compressed or encrypted, a tag byte
                                             // is not the component's, the Header or Applet
                                             // component is shorter than its fields, or more
                                             // than 100 applets are declared
    static constexpr int kOutOfFile = 6;     // an archive record or a component's size field
                                             // runs past the end of its data, or a component
                                             // entry fails its ZIP CRC-32 (also: no ZIP
                                             // end-of-directory record)
    static constexpr int kBadPackageAid = 7; // package AID length outside 5 to 16
    static constexpr int kBadAppletAid = 8;  // an applet AID length outside 5 to 16

    CapFile();

    // Frees the file bytes and the package name; every component back to absent; version, AIDs
    // and applets cleared.
    void Reset();

    // Resets, then reads the whole file and parses it (codes above). Parsing stops at the first
    // failure; what was filled before stays.
    int Load(const std::string &path);
    // The same for bytes already in memory (copied).
    int LoadBytes(const uint8_t *bytes, size_t length);

    // Pointer to the component's tag byte inside the file bytes (the file start when the component
    // is absent); null for a name that is not one of the ten components.
    const uint8_t *GetComponentData(std::string_view name) const;
    // The component's size (tag and size bytes included); 0 when absent or not a component name.
    uint32_t GetComponentSize(std::string_view name) const;

    // The package name as stored in the Header component ("/" between its parts), or null.
    const char *GetPackageName() const;
    const uint8_t *GetPackageAid() const { return m_packageAid.data(); }
    uint32_t GetPackageAidLength() const { return m_packageAidLength; }
    // "%d.%d" of major and minor version; empty without a Header component.
    const char *GetVersionText() const { return m_versionText.c_str(); }
    uint8_t GetMajorVersion() const { return m_majorVersion; }
    uint8_t GetMinorVersion() const { return m_minorVersion; }

    uint32_t GetAppletCount() const { return static_cast<uint32_t>(m_applets.size()); }
    // The applets in file order (GetAppletCount entries; may be null when there are none).
    const CapAppletEntry *GetAppletTable() const { return m_applets.data(); }

    // The file bytes as loaded.
    const uint8_t *GetFileData() const { return m_file.data(); }
    int GetFileSize() const { return static_cast<int>(m_file.size()); }

private:
    int Parse();
    int LocateComponents();
    int ParseHeader();
    int ParseApplet();

    std::map<std::string, CapComponentInfo, std::less<>> m_components;
    std::vector<uint8_t> m_file;
    std::string m_packageName;
    bool m_hasPackageName = false;
    std::string m_versionText;
    uint8_t m_minorVersion = 0;
    uint8_t m_majorVersion = 0;
    std::array<uint8_t, 100> m_packageAid{};
    uint32_t m_packageAidLength = 0;
    std::vector<CapAppletEntry> m_applets;
};
