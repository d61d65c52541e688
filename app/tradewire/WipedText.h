#pragma once
// Key material that must not linger in freed memory: a move-only byte buffer that wipes
// itself when destroyed or overwritten.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace etrade {

// Overwrites `size` bytes in a way the compiler may not drop as a dead store.
void secureWipe(void* data, std::size_t size);

class WipedText {
public:
    WipedText() = default;
    explicit WipedText(std::string_view text);
    WipedText(WipedText&& other) noexcept;
    WipedText& operator=(WipedText&& other) noexcept;
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    ~WipedText();

    // A second buffer with the same bytes; copies are explicit so that none is made by accident.
    WipedText clone() const { return WipedText(view()); }

    // Appends; when the buffer must grow, the old one is wiped before it is let go.
    WipedText& append(std::string_view text);
    WipedText& operator+=(std::string_view text) { return append(text); }

    std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

private:
    void wipe();

    // A vector, not a string: moving it hands the heap block over and leaves no short-string
    // copy of the bytes behind in the moved-from object.
    std::vector<char> bytes_;
};

}  // namespace etrade
