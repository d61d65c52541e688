#pragma once
// The QORID a login hands the core, which names the user's folder after it: a server's id
// made of letters, digits, "_", "-" and "." (not leading) that fits the core's 31 bytes is
// kept; any other is replaced by "q" and 30 hex digits of its MD5, so a hostile or odd id
// can neither leave the users' folder nor collide with a plain one by being cut short.

#include <cstddef>
#include <string>

namespace bridge {

class LoginUserId {
public:
    static constexpr std::size_t kMaxLength = 31;
    // "" stays "" (the core refuses it and keeps no user folder).
    static std::string ForFolder(const std::string& qorId);
};

}  // namespace bridge
