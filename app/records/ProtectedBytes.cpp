#include "records/ProtectedBytes.h"

#include "foundation/Secret.h"

namespace etrade {

void releaseProtectedBytes(std::optional<Bytes>& buffer) {
    if (buffer && !buffer->empty()) platform::secureWipe(buffer->data(), buffer->size());
    buffer.reset();
}

void replaceProtectedBytes(std::optional<Bytes>& buffer, const std::uint8_t* bytes, std::int32_t len) {
    releaseProtectedBytes(buffer);
    Bytes copy;
    if (bytes != nullptr && len > 0) copy.assign(bytes, bytes + len);
    buffer = std::move(copy);
}

}  // namespace etrade
