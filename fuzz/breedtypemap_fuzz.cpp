// "config/breedtypemap.ini" as it may lie on disk: loading the alias table reads each type's
// switch, and the aliases that stay are the built-in ones.
#include "appcore/BreedType.h"
#include "appcore/CBreedTypeMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Home {
    std::filesystem::path path;
    Home() {
        char tmpl[] = "/tmp/etrade-breedtype-fuzz-XXXXXX";
        path = ::mkdtemp(tmpl);
        std::filesystem::create_directories(path / "config");
    }
    ~Home() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Home home;
    {
        FILE* file = std::fopen((home.path / "config/breedtypemap.ini").c_str(), "wb");
        if (!file) return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    CBreedTypeMap map;
    map.Load((home.path.string() + "/").c_str());
    for (const char* name : {"GGT", "KZZ", "ZQOTHER", "AGG", "BGG", "CYB", "NONE"}) {
        const std::string alias = map.GetAlias(name);
        if (!alias.empty() && alias != "HKGG" && alias != "ABOTHER" && alias != "ABGG") std::abort();
    }
    return 0;
}
