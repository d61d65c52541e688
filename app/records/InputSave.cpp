#include "records/InputSave.h"

#include "records/ProtectedBytes.h"

namespace etrade {

void InputSave::setjyPassword(const std::uint8_t* bytes, std::int32_t len) {
    replaceProtectedBytes(password, bytes, len);
}

void InputSave::releasePassword() { releaseProtectedBytes(password); }

void InputSave::setauthPassword(const std::uint8_t* bytes, std::int32_t len) {
    replaceProtectedBytes(authpassword, bytes, len);
}

void InputSave::releaseauthPassword() { releaseProtectedBytes(authpassword); }

}  // namespace etrade
