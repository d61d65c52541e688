/*
 * Fills a 65536-slot table from a file and uses it to swap double-byte characters. The two bytes
 * of a character, high byte first, form the slot number, and the slot holds the replacement pair
 * in the same order. Zero marks a slot without an entry, so such characters pass through
 * unchanged. Text conversion walks the bytes and hands each pair to the character conversion.
 */
#include "bridge/util/FT2JTDict.h"

#include <fstream>

namespace bridge {

FT2JTDict& FT2JTDict::Shared() {
    static FT2JTDict dict;
    return dict;
}

void FT2JTDict::LoadFT2JTDict(const std::filesystem::path& path, std::ostream& conflicts) {
    std::call_once(once_, [&] {
        // Set before the file is opened, so Loaded() tells that a load was tried, not that entries
        // exist.
        loaded_ = true;
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // The length counts the line feed that getline took, as a line read whole would.
            const std::size_t length = line.size() + (in.eof() ? 0 : 1);
            // Four character bytes plus "\r\n" count 6 and plus "\n" count 5; a last line of just
            // four bytes without a line feed counts 4 and is skipped.
            if (length < 5 || length > 7) continue;
            const auto simplified = static_cast<std::uint16_t>(static_cast<std::uint8_t>(line[2]) << 8 |
                                                               static_cast<std::uint8_t>(line[3]));
            const auto traditional = static_cast<std::uint16_t>(static_cast<std::uint8_t>(line[0]) << 8 |
                                                                static_cast<std::uint8_t>(line[1]));
            if (table_[simplified] != 0) {
                conflicts << "有冲突:" << line.substr(0, 4) << '\n';
                continue;
            }
            // A line with bytes A1 B2 C3 D4 stores 0xA1B2 in slot 0xC3D4.
            table_[simplified] = traditional;
        }
    });
}

bool FT2JTDict::ConvertJT2FTChar(const std::uint8_t in[2], std::uint8_t out[2]) const {
    out[0] = in[0];
    out[1] = in[1];
    if (in[0] == 0xFF && in[1] == 0xFF) return false;
    const std::uint16_t entry = table_[static_cast<std::uint16_t>(in[0] << 8 | in[1])];
    if (entry != 0) {
        out[0] = static_cast<std::uint8_t>(entry >> 8);
        out[1] = static_cast<std::uint8_t>(entry & 0xFF);
    }
    return true;
}

std::string FT2JTDict::ConvertJT2FTText(std::string_view gbk) const {
    std::string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(gbk[i]);
        if (byte < 0x80) {
            // A zero byte in single-byte position ends the text, as in a C string.
            if (byte == 0) break;
            out.push_back(static_cast<char>(byte));
            continue;
        }
        if (i + 1 >= gbk.size()) break;  // a lone lead byte ends the text
        const std::uint8_t in[2] = {byte, static_cast<std::uint8_t>(gbk[i + 1])};
        std::uint8_t converted[2];
        // The result can be ignored, because the refused pair has already been copied to the
        // output.
        ConvertJT2FTChar(in, converted);
        out.push_back(static_cast<char>(converted[0]));
        out.push_back(static_cast<char>(converted[1]));
        ++i;
    }
    return out;
}

}  // namespace bridge
