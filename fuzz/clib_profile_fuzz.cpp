// A private-profile file as it may lie on disk, read through the profile calls: the section
// and key lists (double-NUL lists), the values, the numbers and the hexadecimal structures,
// into buffers of the size the input chooses. Every answer must be terminated inside its
// buffer.
//
//   [buffer size][file text]
#include "clib/CProfileAccess.h"
#include "testsupport/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void CheckText(const std::vector<char>& out, DWORD n) {
    if (n >= out.size() || out[n] != '\0') std::abort();
}

// A list ends in two NUL bytes at the latest right after the answered length.
void CheckList(const std::vector<char>& out, DWORD n) {
    CheckText(out, n);
    if (out.size() < 2) return;
    for (std::size_t i = 0; i + 1 < out.size() && i <= n; ++i)
        if (out[i] == '\0' && out[i + 1] == '\0') return;
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const platform::test::TempDir folder("profile-fuzz");
    static const std::string file = (folder.path() / "fuzz.ini").string();
    if (size < 1) return 0;
    const DWORD outSize = data[0] % 80 + 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    CProfileAccess::Instance().Forget(file);  // the cache would keep the last file of the same second

    std::vector<char> out(outSize);
    CheckList(out, GetPrivateProfileSectionNames(out.data(), outSize, file.c_str()));
    CProfileAccess::CachedFile parsed;
    CProfileAccess::Parse(text, parsed);
    std::size_t sections = 0;
    for (const auto& section : parsed.sections) {
        if (++sections > 8) break;
        const char* name = section.name.c_str();
        CheckList(out, GetPrivateProfileSection(name, out.data(), outSize, file.c_str()));
        // The key list, or the default text when the section has no keys.
        CheckText(out, GetPrivateProfileString(name, nullptr, "", out.data(), outSize, file.c_str()));
        std::size_t entries = 0;
        for (const auto& entry : section.entries) {
            if (++entries > 8) break;
            const char* key = entry.name.c_str();
            CheckText(out, GetPrivateProfileString(name, key, "default", out.data(), outSize, file.c_str()));
            (void)GetPrivateProfileInt(name, key, -1, file.c_str());
            // A structure of the size its hexadecimal value stands for, and one byte less.
            const UINT bytes = entry.value.size() >= 2 ? static_cast<UINT>((entry.value.size() - 2) / 2) : 0;
            for (UINT n : {bytes, bytes > 0 ? bytes - 1 : 0}) {
                if (n == 0 || n > 1024) continue;
                std::vector<uint8_t> structure(n);
                GetPrivateProfileStruct(name, key, structure.data(), n, file.c_str());
            }
        }
    }
    return 0;
}
