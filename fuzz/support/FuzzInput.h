#pragma once
// Takes an input apart front to back; what runs out reads as empty.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fuzzinput {

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : rest_(data, size) {}

    uint8_t Byte() {
        if (rest_.empty()) return 0;
        const uint8_t b = rest_[0];
        rest_ = rest_.subspan(1);
        return b;
    }
    // Up to n bytes.
    std::span<const uint8_t> Take(std::size_t n) {
        n = std::min(n, rest_.size());
        auto taken = rest_.first(n);
        rest_ = rest_.subspan(n);
        return taken;
    }
    // A byte giving a length, then that many bytes.
    std::span<const uint8_t> Sized() { return Take(Byte()); }
    std::span<const uint8_t> Rest() { return Take(rest_.size()); }
    std::string RestText() {
        auto r = Rest();
        return std::string(r.begin(), r.end());
    }

private:
    std::span<const uint8_t> rest_;
};

}  // namespace fuzzinput
