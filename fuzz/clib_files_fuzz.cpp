// Texts that reach the runtime library from files and peers: profile files (which must
// read back the same after a write), URLs, host-port and address texts, escapes.
#include "clib/CProfileAccess.h"
#include "clib/ClibAddress.h"
#include "clib/ClibEscape.h"
#include "clib/ClibHostPort.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CProfileAccess::CachedFile first, second;
    CProfileAccess::Parse(bytes, first);
    std::string written = CProfileAccess::Serialise(first);
    CProfileAccess::Parse(written, second);
    if (CProfileAccess::Serialise(second) != written) std::abort();

    std::string text = bytes.substr(0, bytes.find('\0'));
    auto url = std::make_unique<CLIB_URL>();
    clibParseUrl(text.c_str(), url.get());
    char host[64], port[16], out[512];
    clibSplitHostPortBuf(text.c_str(), host, sizeof(host), port, sizeof(port), TRUE);
    CLIB_IP low, high;
    clibTextToIPRange(text.c_str(), &low, &high);
    clibIPToText(clibTextToIP(text.c_str()), out, sizeof(out));
    BYTE mac[6];
    clibTextToMac(text.c_str(), mac);
    clibUnescapeText(text.c_str(), out, sizeof(out));
    clibEscapeText(TRUE, text.c_str(), -1, out, sizeof(out));
    BYTE raw[256];
    clibUnescapeBytes(text.c_str(), raw, sizeof(raw));
    clibPercentDecode(text.c_str(), out, sizeof(out));
    return 0;
}
