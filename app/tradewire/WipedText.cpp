/*
 * Keeps secret bytes in one heap block and zeroes them before that block is given up. Assignment
 * and growth call wipe() first, because the vector frees memory without clearing it. Moves hand
 * the block over, so no second copy arises. The volatile writes keep the zeroing from being
 * optimised away.
 */
#include "tradewire/WipedText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace etrade {

void secureWipe(void* data, std::size_t size) {
    if (data == nullptr || size == 0) return;
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

WipedText::WipedText(std::string_view text) : bytes_(text.begin(), text.end()) {}

WipedText::WipedText(WipedText&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
}

WipedText& WipedText::operator=(WipedText&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

WipedText& WipedText::append(std::string_view text) {
    const std::size_t needed = bytes_.size() + text.size();
    // Growth is done by hand, since a reallocation inside insert would free the old block with its
    // bytes intact.
    if (needed > bytes_.capacity()) {
        std::vector<char> bigger;
        bigger.reserve(std::max<std::size_t>(needed, 2 * bytes_.capacity()));
        bigger.insert(bigger.end(), bytes_.begin(), bytes_.end());
        wipe();
        bytes_.swap(bigger);
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

WipedText::~WipedText() {
    wipe();
}

void WipedText::wipe() {
    secureWipe(bytes_.data(), bytes_.size());
    bytes_.clear();
}

}  // namespace etrade
