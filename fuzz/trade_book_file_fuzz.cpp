// Feeds arbitrary files to the loopback trade server's book reader; books it accepts are
// written back and read again to the same text.
#include "tradeserver/BrokerBookFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tradeserver::BrokerBookFile;
    std::string error;
    const auto books = BrokerBookFile::parse(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!books) return 0;
    const std::string text = BrokerBookFile::format(*books);
    const auto again = BrokerBookFile::parse(text, error);
    if (!again || BrokerBookFile::format(*again) != text) std::abort();
    return 0;
}
