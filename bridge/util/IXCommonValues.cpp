// Setting and getting the values of the current row, and the packed field.
#include "bridge/util/IXCommon.h"

#include "bridge/util/BridgeText.h"
#include "foundation/Secret.h"
#include "foundation/TextCodec.h"
#include "ix/CIXCommon.h"

#include <vector>

namespace bridge {

namespace {

// Reads and writes single fields of the current row through the object behind m_pIXCommon. The
// public setters and getters build a FieldRef, which picks a field by name, number or column, and
// hand it to SetValue or ReadValue. For a field picked by number, ReadValue first looks inside one
// packed text field holding several "id=value" items, then falls back to ReadRaw, which asks the
// object for the field itself. Bytes from either source are decoded to text, and a missing, empty
// or undecodable value ends as nullopt. The _st getters repeat these reads with a fixed size
// limit.
constexpr std::size_t kPackedFieldSize = 8096;
// The largest length a 16-bit WORD can carry, and the calls below take their buffer size as a
// WORD. It must also pass InValueLimits, or the _st getters would return nullopt for every field.
constexpr std::uint64_t kSharedValueSize = 65535;

// The lower bound matters too: PackedValue computes maxRetSize - 1, which for 0 would wrap round
// to a huge unsigned limit.
bool InValueLimits(std::uint64_t size) { return size >= 1 && size <= IXCommon::kMaxBufSize; }

// Where the "id=" of an item starts inside the packed text: at its start or just after a
// ",", so that "7=" never matches inside "17=".
std::size_t FindPackedItem(std::string_view packed, std::string_view item) {
    for (std::size_t at = packed.find(item); at != std::string_view::npos; at = packed.find(item, at + 1)) {
        // With "17=a,7=b" and the item "7=", the hit at 1 follows a "1" and is passed over; the
        // one at 5 follows the comma and is returned. Testing for 0 first keeps packed[at - 1]
        // inside the text.
        if (at == 0 || packed[at - 1] == ',') return at;
    }
    return std::string_view::npos;
}

}  // namespace

bool IXCommon::SetValue(const FieldRef& field, std::optional<std::string_view> value, bool secure, bool asGbk) {
    // An absent value is refused, while an empty one goes on and is set as an empty text.
    if (!m_pIXCommon || !value) return false;
    std::string text(*value);
    // The bar is a value separator of the text form; the server takes "\s" for it. Replaced
    // per character, so no GBK trail byte that happens to be 0x7C is touched.
    if (asGbk) text = BridgeText::replaceAll(text, "|", "\\s", false);
    bool set = false;
    // Only Name is tested, so a ref passed here must be Name or ID; a Column ref carries no id of
    // its own.
    if (field.pick == Pick::Name) {
        // The name is a view and need not end in a zero, so the copy supplies the C string.
        const std::string name(field.name);
        set = m_pIXCommon->SetItemValue(name.c_str(), text.c_str(), secure);
    } else {
        set = m_pIXCommon->SetItemValue(field.id, text.c_str(), secure);
    }
    // A secure value is a credential: its scratch copy does not outlive the call.
    if (secure) platform::secureWipe(text.data(), text.size());
    return set;
}

bool IXCommon::SetItemValue(std::string_view name, std::optional<std::string_view> value, bool secure) {
    return SetValue({Pick::Name, name, 0, 0}, value, secure, false);
}

bool IXCommon::SetItemValue2(std::uint64_t fieldID, std::optional<std::string_view> value, bool secure) {
    // The id is kept to its low 16 bits, so 65543 addresses field 7. Callers must stay within 0 to
    // 65535; the getters by id narrow in the same way.
    return SetValue({Pick::ID, {}, static_cast<std::uint16_t>(fieldID), 0}, value, secure, false);
}

bool IXCommon::SetItemValue_AsGBK(std::string_view name, std::optional<std::string_view> value, bool secure) {
    return SetValue({Pick::Name, name, 0, 0}, value, secure, true);
}

bool IXCommon::SetItemValue2_AsGBK(std::uint64_t fieldID, std::optional<std::string_view> value, bool secure) {
    return SetValue({Pick::ID, {}, static_cast<std::uint16_t>(fieldID), 0}, value, secure, true);
}

bool IXCommon::ReadRaw(const FieldRef& field, bool secure, std::uint64_t maxRetSize, std::string& out) const {
    if (!m_pIXCommon || !InValueLimits(maxRetSize)) return false;
    // Zero-filled, so a call that writes nothing reads as an empty text.
    std::vector<char> room(static_cast<std::size_t>(maxRetSize), '\0');
    const WORD size = static_cast<WORD>(maxRetSize);
    switch (field.pick) {
    case Pick::Name: {
        const std::string name(field.name);
        m_pIXCommon->GetItemValueFromKey(name.c_str(), room.data(), size, secure);
        break;
    }
    case Pick::ID: m_pIXCommon->GetItemValueFromID(field.id, room.data(), size, secure); break;
    case Pick::Column: m_pIXCommon->GetItemValue(field.column, room.data(), size, secure); break;
    }
    // The length is bounded by the buffer, so a value that fills it without a terminating zero
    // still ends there. The copy has to be taken before the wipe below.
    out.assign(room.data(), strnlen(room.data(), room.size()));
    if (secure) platform::secureWipe(room.data(), room.size());
    // True means that the call was made, not that a value was found; ReadValue treats an empty
    // result as no value.
    return true;
}

// Looks a field up in the packed text and returns it unescaped, as GB18030 bytes. A nullopt sends
// ReadValue on to ReadRaw. m_pIXCommon and maxRetSize are used unchecked here, so the caller must
// have tested both, as ReadValue does.
std::optional<std::string> IXCommon::PackedValue(std::uint16_t fieldID, std::uint64_t maxRetSize) const {
    std::vector<char> packedRoom(kPackedFieldSize, '\0');
    m_pIXCommon->GetItemValueFromID(kPackedFieldID, packedRoom.data(), static_cast<WORD>(packedRoom.size()), false);
    const std::string_view packed(packedRoom.data(), strnlen(packedRoom.data(), packedRoom.size()));
    if (packed.empty()) return std::nullopt;
    const std::string item = std::to_string(fieldID) + "=";
    const std::size_t at = FindPackedItem(packed, item);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + item.size();
    const std::size_t end = packed.find(',', start);
    // In "7=ab,9=c", field 7 has start 2 and end 4, which gives "ab". The last item has no comma
    // after it and runs to the end of the text.
    const std::string_view raw = packed.substr(start, end == std::string_view::npos ? end : end - start);
    // An item with nothing after its "=" counts as not packed, so the field itself is still asked.
    if (raw.empty()) return std::nullopt;
    std::optional<std::string> text = EncodedText::decode(raw, StringEncoding::GB18030);
    if (!text) return std::nullopt;
    // "=" and "," delimit the items, so inside a value they arrive as "#3D" and "#2C". They can be
    // restored only now, after the item has been cut out.
    std::string value = BridgeText::replaceAll(*text, "#3D", "=", true);
    value = BridgeText::replaceAll(value, "#2C", ",", true);
    // The "#" must come last. A value "#2C" meant literally arrives as "#232C" and ends here as
    // "#2C"; undoing "#23" first would let the next step turn it into a comma.
    value = BridgeText::replaceAll(value, "#23", "#", true);
    std::optional<std::string> bytes = EncodedText::gb18030(value);
    if (!bytes) return std::nullopt;
    // Cut to the room with its terminating zero, never inside a character.
    const std::size_t fit = platform::TextCodec::boundaryPrefix(*bytes, static_cast<std::size_t>(maxRetSize - 1),
                                                                platform::Charset::Gb18030);
    // With a maxRetSize of 4 the limit is 3 bytes, so two characters of two bytes each are cut to
    // the first one.
    bytes->resize(fit);
    return bytes;
}

std::optional<std::string> IXCommon::ReadValue(const FieldRef& field, bool secure, StringEncoding encoding,
                                               std::uint64_t maxRetSize, bool asGbk) const {
    if (!m_pIXCommon || !InValueLimits(maxRetSize)) return std::nullopt;
    std::string bytes;
    std::optional<std::string> packed;
    // Only numbers are looked up in the packed text, as its items carry no names or columns.
    if (field.pick == Pick::ID) packed = PackedValue(field.id, maxRetSize);
    if (packed) {
        bytes = std::move(*packed);
    } else if (!ReadRaw(field, secure, maxRetSize, bytes)) {
        return std::nullopt;
    }
    if (bytes.empty()) return std::nullopt;
    std::optional<std::string> text = EncodedText::decode(bytes, encoding);
    if (!text) return std::nullopt;
    // Undone per character after decoding, for the same reason as when it was written.
    if (asGbk) *text = BridgeText::replaceAll(*text, "\\s", "|", false);
    return text;
}

std::optional<std::string> IXCommon::GetItemValue(std::string_view name, bool secure, StringEncoding encoding,
                                                  std::uint64_t maxRetSize) const {
    return ReadValue({Pick::Name, name, 0, 0}, secure, encoding, maxRetSize, false);
}

std::optional<std::string> IXCommon::GetItemValue2(std::uint64_t fieldID, bool secure, StringEncoding encoding,
                                                   std::uint64_t maxRetSize) const {
    return ReadValue({Pick::ID, {}, static_cast<std::uint16_t>(fieldID), 0}, secure, encoding, maxRetSize, false);
}

std::optional<std::string> IXCommon::GetItemValue3(int index, bool secure, StringEncoding encoding,
                                                   std::uint64_t maxRetSize) const {
    return ReadValue({Pick::Column, {}, 0, index}, secure, encoding, maxRetSize, false);
}

std::optional<std::string> IXCommon::GetItemValue_AsGBK(std::string_view name, bool secure, StringEncoding encoding,
                                                        std::uint64_t maxRetSize) const {
    return ReadValue({Pick::Name, name, 0, 0}, secure, encoding, maxRetSize, true);
}

std::optional<std::string> IXCommon::GetItemValue2_AsGBK(std::uint64_t fieldID, bool secure, StringEncoding encoding,
                                                         std::uint64_t maxRetSize) const {
    return ReadValue({Pick::ID, {}, static_cast<std::uint16_t>(fieldID), 0}, secure, encoding, maxRetSize, true);
}

std::optional<std::string> IXCommon::GetItemValue3_AsGBK(int index, bool secure, StringEncoding encoding,
                                                         std::uint64_t maxRetSize) const {
    return ReadValue({Pick::Column, {}, 0, index}, secure, encoding, maxRetSize, true);
}

std::optional<std::string> IXCommon::GetItemValue_st(std::string_view name, bool secure,
                                                     StringEncoding encoding) const {
    return GetItemValue(name, secure, encoding, kSharedValueSize);
}

std::optional<std::string> IXCommon::GetItemValue2_st(std::uint64_t fieldID, bool secure,
                                                      StringEncoding encoding) const {
    return GetItemValue2(fieldID, secure, encoding, kSharedValueSize);
}

std::optional<std::string> IXCommon::GetItemValue3_st(int index, bool secure, StringEncoding encoding) const {
    std::optional<std::string> value = GetItemValue3(index, secure, encoding, kSharedValueSize);
    // A cell holding the text "(null)" comes back as an empty string, which callers can tell from
    // the nullopt of a failed or empty read. The other _st getters pass that text through as it
    // is.
    if (value && *value == "(null)") return std::string();
    return value;
}

}  // namespace bridge
