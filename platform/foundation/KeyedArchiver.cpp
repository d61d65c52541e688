/*
 * Turns objects into property-list dictionaries keyed by field name and reads them back. On the
 * way out, each object is encoded by a fresh archiver, so its keys stay apart from its parent's,
 * and finish serializes the collected tree. On the way in, open parses the bytes once, and readers
 * then point at nodes inside that tree while sharing ownership of its root. Absent or mistyped
 * values become empty defaults instead of errors.
 */
#include "foundation/KeyedArchiver.h"

#include "foundation/FileIO.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {
const char* const kClassKey = "$class";
}

void KeyedArchiver::encodeTexts(const std::string& key, const std::vector<std::string>& v) {
    PlistValue::Array a(v.begin(), v.end());
    put(key, PlistValue(std::move(a)));
}

PlistValue KeyedArchiver::encodeNested(const Archivable& object) {
    KeyedArchiver inner;
    object.encode(inner);
    // Written after encode, so a field the object stored under the same key is replaced by the tag
    // that nested compares on decoding.
    inner.put(kClassKey, PlistValue(object.classTag()));
    return PlistValue(std::move(inner.fields_));
}

void KeyedArchiver::encodeObject(const std::string& key, const Archivable* object) {
    if (!object) {
        // Erasing, not just skipping, drops a value an earlier call stored under this key.
        fields_.erase(key);
        return;
    }
    put(key, encodeNested(*object));
}

void KeyedArchiver::encodeObjectList(const std::string& key, const std::vector<const Archivable*>& objects) {
    PlistValue::Array a;
    a.reserve(objects.size());
    // Null entries leave no placeholder, so the stored list may be shorter than the input and
    // later items move down.
    for (const Archivable* o : objects)
        if (o) a.push_back(encodeNested(*o));
    put(key, PlistValue(std::move(a)));
}

std::optional<Bytes> KeyedArchiver::finish(PlistFormat format) const {
    return PropertyList::serialize(PlistValue(fields_), format);
}

std::optional<Bytes> KeyedArchiver::archive(const std::string& rootKey, const Archivable& object, PlistFormat format) {
    KeyedArchiver a;
    a.encodeObject(rootKey, object);
    return a.finish(format);
}

bool KeyedArchiver::archiveToFile(const std::filesystem::path& path, const std::string& rootKey,
                                  const Archivable& object, std::error_code& error, PlistFormat format) {
    auto bytes = archive(rootKey, object, format);
    if (!bytes) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    return FileIO::writeAtomically(path, *bytes, error);
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::open(std::span<const uint8_t> data) {
    auto parsed = PropertyList::parse(data);
    if (!parsed || !parsed->get<PlistValue::Dict>()) return std::nullopt;
    auto root = std::make_shared<const PlistValue>(std::move(*parsed));
    // Taken before root is moved from below; it stays valid because moving a shared_ptr does not
    // move the tree it owns.
    const PlistValue* node = root.get();
    return KeyedUnarchiver(std::move(root), node, 0);
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::openFile(const std::filesystem::path& path) {
    auto data = FileIO::readFile(path, FileIO::kDefaultMaxBytes);
    if (!data) return std::nullopt;
    return open(*data);
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::nested(const PlistValue* value, const std::string& tag) const {
    // The file's top level has depth 0 and each nested reader adds one, which bounds the recursion
    // of objects that decode objects.
    if (!value || !value->get<PlistValue::Dict>() || depth_ + 1 > PropertyList::kMaxDepth) return std::nullopt;
    const PlistValue* cls = value->find(kClassKey);
    if (!cls || cls->toText() != tag) return std::nullopt;
    return KeyedUnarchiver(root_, value, depth_ + 1);
}

int32_t KeyedUnarchiver::decodeInt32(const std::string& key) const {
    // Values that do not fit keep their low 32 bits, as a 32-bit decode of a wider value would.
    return static_cast<int32_t>(static_cast<uint32_t>(decodeInt64(key)));
}

int64_t KeyedUnarchiver::decodeInt64(const std::string& key) const {
    const PlistValue* v = find(key);
    return v ? v->toInt(0) : 0;
}

bool KeyedUnarchiver::decodeBool(const std::string& key) const {
    const PlistValue* v = find(key);
    if (!v) return false;
    if (auto b = v->get<bool>()) return *b;
    return v->toInt(0) != 0;
}

float KeyedUnarchiver::decodeFloat(const std::string& key) const {
    double d = decodeDouble(key);
    // Casting a finite double beyond float's range is undefined behaviour, so 1e39 is mapped to
    // infinity by hand. NaN and infinities skip the test and convert as they are.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

double KeyedUnarchiver::decodeDouble(const std::string& key) const {
    const PlistValue* v = find(key);
    return v ? v->toReal(0) : 0;
}

std::string KeyedUnarchiver::decodeText(const std::string& key) const {
    const PlistValue* v = find(key);
    return v ? v->toText() : std::string();
}

Bytes KeyedUnarchiver::decodeBytes(const std::string& key) const {
    const PlistValue* v = find(key);
    const Bytes* b = v ? v->get<Bytes>() : nullptr;
    return b ? *b : Bytes();
}

std::optional<double> KeyedUnarchiver::decodeDate(const std::string& key) const {
    const PlistValue* v = find(key);
    const auto* d = v ? v->get<PlistValue::Date>() : nullptr;
    if (!d) return std::nullopt;
    return d->sinceReference;
}

std::vector<std::string> KeyedUnarchiver::decodeTexts(const std::string& key) const {
    std::vector<std::string> out;
    const PlistValue* v = find(key);
    const auto* a = v ? v->get<PlistValue::Array>() : nullptr;
    if (!a) return out;
    // Items that are not strings are dropped, not turned into text, so the result can be shorter
    // than the stored array.
    for (const auto& item : *a)
        if (auto s = item.get<std::string>()) out.push_back(*s);
    return out;
}

}  // namespace platform
