// Replays every file of a corpus folder through a fuzz target's entry point, so the normal
// build and CI keep each recorded input passing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "cannot read corpus folder %s: %s\n", argv[1], ec.message().c_str());
        return 2;
    }
    int count = 0;
    for (const auto &entry : it) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++count;
    }
    std::printf("replayed %d inputs from %s\n", count, argv[1]);
    return count > 0 ? 0 : 1;
}
