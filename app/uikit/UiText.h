#pragma once
// The records keep their texts as UTF-8 bytes and the views show Qt texts. The length given is
// the length taken: a text is never cut at an inner zero nor read past its end.

#include <QString>
#include <string_view>

namespace etrade::uitext {

inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace etrade::uitext
