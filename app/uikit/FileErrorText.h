#pragma once
// Why a file could not be read or written, told in the program's own words: the system's
// message is in the system's language, and it would stand in the middle of a Chinese text.

#include <QString>

#include <system_error>

namespace etrade {

class FileErrorText {
public:
    // The reason for `error`; one the program has no words for is named by its number.
    static QString reason(const std::error_code& error);
};

}  // namespace etrade
