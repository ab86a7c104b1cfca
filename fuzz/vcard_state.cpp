// Fuzz target: the virtual card's state file. Any bytes as the file: the reader must stay in
// bounds; a state it accepts must write back and read again to the same text; attaching a card to
// the bytes must keep a file it cannot read aside byte for byte.
#include "platform/vcard/card_state.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string ReadAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    vcard::CardState state;
    std::string why;
    if (vcard::ParseCardState(text, state, &why) == 0) {
        const std::string written = vcard::SerializeCardState(state);
        vcard::CardState again;
        if (vcard::ParseCardState(written, again) != 0 ||
            vcard::SerializeCardState(again) != written)
            __builtin_trap();
    } else if (why.empty()) {
        __builtin_trap();
    }

    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quorvane-fuzz-vcard-state-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / "vcard-state";
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));
    vcard::CardStateFile file;
    vcard::CardState fresh;
    const int attached = file.Attach(path.string(), fresh);
    if (attached == vcard::CardStateFile::kSetAside) {
        bool kept = false;
        for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
            kept = kept || (entry.path() != path && ReadAll(entry.path()) == text);
        if (!kept || file.TakeNotice().empty())
            __builtin_trap();
    }
    std::filesystem::remove_all(folder, ec);
    return 0;
}
