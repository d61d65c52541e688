// Feeds arbitrary key files to the Skep key-file reader for every key type and size code; a
// file it accepts holds a key pair that passed the pair check.
#include "net/CSkepSecurity.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    const DWORD type = data[0] % 5;
    const BYTE sizeCode = static_cast<BYTE>(data[0] / 5 % 5);
    CSkepSecurity security;
    if (!security.SetSecurity(type, sizeCode, 10, 3, 1, 0, 1, nullptr)) return 0;
    const BOOL accepted = security.ParseKeyFile(data + 1, static_cast<int>(size - 1));
    if (accepted != security.HasKeyPair()) std::abort();
    return 0;
}
