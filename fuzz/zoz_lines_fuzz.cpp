// A group file (".blk") and a line to look for, split at the first NUL: whole-line search,
// removal and merging never read past the texts, and their results keep their promises.
#include "userdata/ZozLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t cut = bytes.find('\0');
    const std::string text = bytes.substr(0, cut);
    const std::string other = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);
    for (std::string_view line : userdata::CrLfLines(text)) {
        std::string market, code;
        userdata::SplitZozLine(line, market, code);
        if (market.size() + code.size() > line.size()) std::abort();
    }
    const std::string line = other.substr(0, other.find("\r\n")) + "\r\n";
    std::string removed = text;
    if (userdata::RemoveLine(removed, line)) {
        if (removed.size() + line.size() != text.size()) std::abort();
        if (!userdata::ContainsLine(text, line)) std::abort();
    }
    std::string merged = text;
    userdata::MergeLines(other, merged, (size & 1) != 0);
    if (merged.find('\0') != std::string::npos) std::abort();
    if (userdata::MergeLines(other, merged, false) && !merged.empty() && merged.size() < text.size()) std::abort();
    return 0;
}
