#pragma once
// The simplified-to-traditional character table: one entry per GBK double-byte character,
// loaded once per process from a file of lines "<traditional><simplified>\r\n", and the
// traditional-display setting that decides whether texts are shown converted.
//
// Load first from one thread (the application does it at start-up); conversions afterwards
// only read the table.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

class FT2JTDict {
public:
    FT2JTDict() : table_(65536, 0) {}

    // The process's table.
    static FT2JTDict& Shared();

    // Reads the file on the first call only; later calls return at once, also when the first
    // found no file. Lines shorter than five bytes or longer than seven are skipped; a second
    // line for a simplified character keeps the first and is reported on `conflicts`.
    void LoadFT2JTDict(const std::filesystem::path& path, std::ostream& conflicts);
    bool Loaded() const { return loaded_; }

    // GBK in, GBK out: every double-byte character with an entry is replaced; a lead byte at
    // the very end ends the text.
    std::string ConvertJT2FTText(std::string_view gbk) const;
    // False only for the pair 0xFF 0xFF, which is left as it is.
    bool ConvertJT2FTChar(const std::uint8_t in[2], std::uint8_t out[2]) const;

    void SetFTFlag(bool on) { traditional_ = on; }
    bool GetFTFlag() const { return traditional_; }

private:
    std::vector<std::uint16_t> table_;
    std::once_flag once_;
    bool loaded_ = false;
    std::atomic<bool> traditional_{false};
};

}  // namespace bridge
