#pragma once
// The fixed key text from which the packet key is derived before a session key has been
// agreed (and again at the start of every key handshake). It used to be built in; it is a
// setting so that a deployment can replace it, with the old text as its default so that the
// servers that expect it keep working.

#include "foundation/Secret.h"

#include <string_view>

namespace etrade {

class TradeKeySettings {
public:
    static constexpr std::string_view kDefaultFixedKeyText = "WXYZ@!4052@90";

    TradeKeySettings() : fixedKeyText_(kDefaultFixedKeyText) {}
    explicit TradeKeySettings(std::string_view fixedKeyText) : fixedKeyText_(fixedKeyText) {}

    std::string_view fixedKeyText() const { return fixedKeyText_.view(); }
    void setFixedKeyText(std::string_view text) { fixedKeyText_ = text; }

private:
    platform::Secret<std::string> fixedKeyText_;
};

}  // namespace etrade
