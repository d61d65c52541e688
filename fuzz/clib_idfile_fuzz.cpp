// The machine identifier file as it may lie on disk (a short, long, foreign or damaged
// record): [flags: bit 0 the built-in identifier][out size][file bytes]. A file that does
// not read back makes a new identifier, which must then read back unchanged.
#include "clib/ClibIdFile.h"
#include "testsupport/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/HarnessParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const platform::test::TempDir folder("idfile-fuzz");
    static const std::string file = (folder.path() / "machine.id").string();
    if (size < 2) return 0;
    const BOOL builtIn = data[0] & 1;
    const int outSize = data[1] % 64 + 1;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);

    std::vector<char> first(static_cast<size_t>(outSize)), again(static_cast<size_t>(outSize));
    BOOL created = FALSE;
    if (!clibLoadOrCreateIdFile(file.c_str(), builtIn, harness::kIdPrefix, harness::kIdSuffix, harness::kIdKeyText,
                                first.data(), outSize, &created))
        std::abort();
    if (std::memchr(first.data(), '\0', first.size()) == nullptr) std::abort();
    if (created) {
        BOOL createdAgain = TRUE;
        clibLoadOrCreateIdFile(file.c_str(), builtIn, harness::kIdPrefix, harness::kIdSuffix, harness::kIdKeyText,
                               again.data(), outSize, &createdAgain);
        if (createdAgain || first != again) std::abort();
    }
    return 0;
}
