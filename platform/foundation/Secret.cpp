#include "foundation/Secret.h"

#include <cstring>

namespace platform {

void secureWipe(void* p, std::size_t n) noexcept {
    if (p != nullptr && n > 0) ::explicit_bzero(p, n);
}

Secret<std::string>& Secret<std::string>::operator=(Secret&& other) noexcept {
    if (this != &other) {
        wipe();
        chars_ = std::move(other.chars_);
        other.chars_.clear();
    }
    return *this;
}

void Secret<std::string>::assign(std::string_view text) {
    std::vector<char> fresh;
    if (!text.empty()) {
        // Room for the terminator first, so that no reallocation leaves a copy behind.
        fresh.reserve(text.size() + 1);
        fresh.insert(fresh.end(), text.begin(), text.end());
        fresh.push_back('\0');
    }
    wipe();
    chars_.swap(fresh);
}

void Secret<std::string>::append(std::string_view text) {
    if (text.empty()) return;
    const std::size_t had = size();
    std::vector<char> fresh(had + text.size() + 1);
    if (had > 0) std::memcpy(fresh.data(), chars_.data(), had);
    std::memcpy(fresh.data() + had, text.data(), text.size());
    fresh.back() = '\0';
    wipe();
    chars_.swap(fresh);
}

void Secret<std::string>::wipe() noexcept {
    if (!chars_.empty()) secureWipe(chars_.data(), chars_.size());
    std::vector<char>().swap(chars_);
}

}  // namespace platform
