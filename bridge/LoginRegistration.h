#pragma once
// A login chain's registration: the caller's request texts, its callback and what the first
// successful answer gave, under "LOGININFO", "LOGINOPTION", "LOGINTOKEN", "LOGINOID" and
// "LOGINRETDATA".

#include "bridge/SessionCallParam.h"
#include "bridge/Value.h"

#include "foundation/Secret.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

struct LoginRegistration {
    ValueMap values;
    SessionCallParam callback;  // "LOGINCALLBACK"
    std::optional<std::chrono::system_clock::time_point> loginTime;  // "TPM_KEY_LOGINTIME"

    // The text under the key; "" when missing.
    std::string Text(std::string_view key) const {
        const Value* value = values.find(key);
        const std::string* text = value ? value->text() : nullptr;
        return text ? *text : std::string();
    }
    bool Has(std::string_view key) const { return values.contains(key); }
};

// What a numbered trade login keeps beside its registration's texts: the callback, the
// caller's request (it carries the password) and the fields added to the fetch request,
// all held as secrets for the session's life and wiped when the login quits.
struct TradeLoginSecrets {
    SessionCallParam callback;  // "LOGINCALLBACK"
    platform::Secret<std::string> option;  // "LOGINOPTION"
    std::vector<std::pair<std::int32_t, platform::Secret<std::string>>> fetchFields;  // "TPM_KEY_LOGIN112PARAM"
};

}  // namespace bridge
