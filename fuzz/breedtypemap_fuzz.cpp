// "config/breedtypemap.ini" as it may lie on disk: loading the alias table reads each type's
// switch, and the aliases that stay are the built-in ones.
#include "appcore/BreedType.h"
#include "appcore/CBreedTypeMap.h"
#include "testsupport/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const platform::test::TempDir home("breedtype-fuzz");
    static const std::filesystem::path config = home.write("config/breedtypemap.ini", "");
    {
        FILE* file = std::fopen(config.c_str(), "wb");
        if (!file) return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    CBreedTypeMap map;
    map.Load((home.path().string() + "/").c_str());
    for (const char* name : {"GGT", "KZZ", "ZQOTHER", "AGG", "BGG", "CYB", "NONE"}) {
        const std::string alias = map.GetAlias(name);
        if (!alias.empty() && alias != "HKGG" && alias != "ABOTHER" && alias != "ABGG") std::abort();
    }
    return 0;
}
