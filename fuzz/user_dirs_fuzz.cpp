// The user-dirs.dirs file of the XDG configuration folder as it may be written by hand or
// by other programs: the documents folder read from it is always an absolute path.
#include "foundation/StandardPaths.h"
#include "testsupport/TempHome.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::test::TempHome home;
    static const std::string file = [] {
        const std::filesystem::path config = home.path() / ".config";
        std::filesystem::create_directories(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        return (config / "user-dirs.dirs").string();
    }();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::string documents = platform::StandardPaths::documents().string();
    if (documents.empty() || documents[0] != '/') std::abort();
    return 0;
}
