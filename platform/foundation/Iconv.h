#pragma once
// RAII owner of one iconv conversion descriptor.

#include <iconv.h>

#include <string>
#include <string_view>

namespace platform {

class Iconv {
public:
    struct Result {
        std::string output;  // what converted (all of it when ok)
        bool ok = false;
        size_t errorOffset = 0;  // offset in the input of the first byte that did not convert
    };

    // Opens a conversion; valid() is false when iconv does not know the pair.
    Iconv(const char* to, const char* from);
    ~Iconv();
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    Iconv(Iconv&& other) noexcept;
    Iconv& operator=(Iconv&& other) noexcept;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts all of `input`; stops at the first invalid or incomplete sequence.
    Result convert(std::string_view input);

private:
    iconv_t cd_;
};

}  // namespace platform
