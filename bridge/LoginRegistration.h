#pragma once
// A login chain's registration: the caller's request texts, its callback and what the first
// successful answer gave, under "LOGININFO", "LOGINOPTION", "LOGINTOKEN", "LOGINOID" and
// "LOGINRETDATA".

#include "bridge/SessionCallParam.h"
#include "bridge/Value.h"

#include <string>
#include <string_view>

namespace bridge {

struct LoginRegistration {
    ValueMap values;
    SessionCallParam callback;  // "LOGINCALLBACK"

    // The text under the key; "" when missing.
    std::string Text(std::string_view key) const {
        const Value* value = values.find(key);
        const std::string* text = value ? value->text() : nullptr;
        return text ? *text : std::string();
    }
    bool Has(std::string_view key) const { return values.contains(key); }
};

}  // namespace bridge
