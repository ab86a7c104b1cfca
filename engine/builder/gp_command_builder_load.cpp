// The LOAD series of GPCommandBuilder: a CAP file's load file cut into LOAD commands.

#include "engine/builder/builder_internal.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/cap/cap_file.h"
#include "engine/scp/security_channel.h"

#include "util/log.h"
#include "util/text.h"

#include <array>

using builder_detail::CeilDiv;
using builder_detail::Command;
using builder_detail::kClaGp;

namespace {

// INS byte of the GlobalPlatform LOAD command.
constexpr uint8_t kInsLoad = 0xE8;

// Components of the load file, in the order the Java Card format sends them.
constexpr std::array<const char *, 10> kLoadOrder = {
    "Header.cap", "Directory.cap",   "Import.cap", "Applet.cap",       "Class.cap",
    "Method.cap", "StaticField.cap", "Export.cap", "ConstantPool.cap", "RefLocation.cap"};

} // namespace

// Sizes and total are gathered first, then the commands are counted, and only then is the list
// touched, so a series that is too long is refused with the list unchanged. A component of size 0
// adds no command.
int GPCommandBuilder::BuildLoad(const CapFile &cap, ApduList &list)
{
    if (!m_channel) {
        OutputLog("No secure channel set for the command\r\n");
        return kNoChannel;
    }
    const uint32_t block = MaxDataLength(m_channel->GetSecurityLevel());

    std::array<Bytes, kLoadOrder.size()> parts;
    // 64 bits wide, so that ten 32-bit sizes cannot wrap before the range check below.
    uint64_t total = 0;
    for (size_t i = 0; i < kLoadOrder.size(); ++i) {
        const uint32_t size = cap.GetComponentSize(kLoadOrder[i]);
        const uint8_t *data = cap.GetComponentData(kLoadOrder[i]);
        if (size != 0 && data == nullptr) {
            return kBadArgument;
        }
        parts[i] = Bytes(data, size);
        total += size;
    }
    if (total > 0xFFFFFFFFu) {
        return kBadArgument;
    }

    // The Header's stream: C4, the BER length of the whole load file, the Header component.
    std::vector<uint8_t> header = {0xC4};
    uint8_t length[5];
    int count = 0;
    EncodeBerLength(static_cast<uint32_t>(total), length, &count);
    header.insert(header.end(), length, length + count);
    header.insert(header.end(), parts[0].begin(), parts[0].end());
    // This view points into header, which must stay alive and unchanged until the last command is
    // built.
    parts[0] = Bytes(header);

    // Counted part by part because each component starts a new command: with a block of 200, parts
    // of 50 and 300 bytes take 1 + 2 = 3 commands, not the 2 that 350 joined bytes would. The loop
    // below must cut the same way, or the last-block mark misses.
    uint64_t blocks = 0;
    for (const Bytes &part : parts) {
        blocks += CeilDiv(static_cast<uint32_t>(part.size()), block);
    }
    const int room = ApduList::kCapacity - list.GetCount();
    if (blocks > static_cast<uint64_t>(room)) {
        OutputLog("Load file needs %llu LOAD commands, more than the %d the list can take\r\n",
                  static_cast<unsigned long long>(blocks), room);
        return kTooManyCommands;
    }

    uint32_t k = 0;
    for (const Bytes &part : parts) {
        for (size_t offset = 0; offset < part.size(); offset += block) {
            const Bytes piece = part.subspan(offset, std::min<size_t>(block, part.size() - offset));
            // P1 80 marks the last block: for three blocks it runs 00, 00, 80.
            const uint8_t p1 = k + 1 == blocks ? 0x80 : 0x00;
            std::vector<uint8_t> cmd =
                Command({kClaGp, kInsLoad, p1, static_cast<uint8_t>(k & 0xFF), 0});
            cmd.insert(cmd.end(), piece.begin(), piece.end());
            if (const int result = AppendWrapped(cmd, list)) {
                return result;
            }
            ++k;
        }
    }
    return 0;
}
