#include "foundation/PropertyList.h"

#include "foundation/FileIO.h"
#include "foundation/TextCodec.h"

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace platform {

// ---- PlistValue -------------------------------------------------------------------------

bool PlistValue::toBool(bool fallback) const {
    if (auto b = get<bool>()) return *b;
    return fallback;
}

int64_t PlistValue::toInt(int64_t fallback) const {
    if (auto i = get<int64_t>()) return *i;
    if (auto d = get<double>()) {
        if (std::isfinite(*d) && *d >= -9.2e18 && *d <= 9.2e18) return static_cast<int64_t>(*d);
    }
    return fallback;
}

double PlistValue::toReal(double fallback) const {
    if (auto d = get<double>()) return *d;
    if (auto i = get<int64_t>()) return static_cast<double>(*i);
    return fallback;
}

std::string PlistValue::toText(const std::string& fallback) const {
    if (auto s = get<std::string>()) return *s;
    return fallback;
}

const PlistValue* PlistValue::find(const std::string& key) const {
    auto d = get<Dict>();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

const PlistValue* PlistValue::at(size_t index) const {
    auto a = get<Array>();
    if (!a || index >= a->size()) return nullptr;
    return &(*a)[index];
}

// ---- depth checks run before libplist sees the data --------------------------------------

namespace {

struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

bool xmlDepthWithin(std::string_view s, int maxDepth);

// libplist's parsers recurse once per nesting level, so deep input would overflow the stack;
// and libplist asserts (aborts) on a text holding a NUL, which XML can smuggle in as a
// character reference.
bool xmlAcceptable(std::string_view s, int maxDepth) {
    if (s.find('\0') != std::string_view::npos) return false;
    for (size_t i = s.find("&#"); i != std::string_view::npos; i = s.find("&#", i + 2)) {
        size_t j = i + 2;
        bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
        if (hex) ++j;
        while (j < s.size() && s[j] == '0') ++j;
        if (j < s.size() && s[j] == ';') return false;
    }
    return xmlDepthWithin(s, maxDepth);
}

bool xmlDepthWithin(std::string_view s, int maxDepth) {
    int depth = 0;
    for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
        auto rest = s.substr(i);
        if (rest.starts_with("<dict>") || rest.starts_with("<array>") || rest.starts_with("<dict ") ||
            rest.starts_with("<array ")) {
            // "<dict />" style empty elements open nothing.
            auto close = rest.find('>');
            if (close != std::string_view::npos && close > 0 && rest[close - 1] == '/') continue;
            if (++depth > maxDepth) return false;
        } else if (rest.starts_with("</dict") || rest.starts_with("</array")) {
            --depth;
        }
    }
    return true;
}

uint64_t readBE(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Walks the object graph of a binary list without recursion: refuses cycles, nesting deeper
// than maxDepth and malformed tables (libplist rejects those too; this only decides earlier).
bool binaryDepthWithin(std::span<const uint8_t> d, int maxDepth) {
    if (d.size() < 8 + 32) return false;
    const uint8_t* t = d.data() + d.size() - 32;
    unsigned offSize = t[6], refSize = t[7];
    uint64_t count = readBE(t + 8, 8), top = readBE(t + 16, 8), tableAt = readBE(t + 24, 8);
    if (offSize < 1 || offSize > 8 || refSize < 1 || refSize > 8 || count == 0 || count > d.size() || top >= count ||
        tableAt >= d.size() - 32 || count * offSize > d.size() - 32 - tableAt)
        return false;
    auto offsetOf = [&](uint64_t obj) { return readBE(d.data() + tableAt + obj * offSize, offSize); };

    // Children of an array, set or dictionary object; false when malformed. Strings are
    // checked for NULs here because libplist asserts (aborts) on a string holding one.
    auto children = [&](uint64_t obj, std::vector<uint64_t>& out) {
        out.clear();
        uint64_t off = offsetOf(obj);
        if (off < 8 || off >= tableAt) return false;
        uint8_t marker = d[off];
        unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6 && kind != 0xA && kind != 0xC && kind != 0xD) return true;
        uint64_t n = marker & 0x0F;
        uint64_t pos = off + 1;
        if (n == 0x0F) {
            if (pos >= tableAt || (d[pos] >> 4) != 0x1) return false;
            unsigned bytes = 1u << (d[pos] & 0x0F);
            if (bytes > 8 || pos + 1 + bytes > tableAt) return false;
            n = readBE(d.data() + pos + 1, bytes);
            pos += 1 + bytes;
        }
        if (kind == 0x5 || kind == 0x6) {
            uint64_t unit = kind == 0x5 ? 1 : 2;
            if (n > (tableAt - pos) / unit) return false;
            for (uint64_t i = 0; i < n; ++i)
                if (readBE(d.data() + pos + i * unit, unit) == 0) return false;
            return true;
        }
        uint64_t refs = kind == 0xD ? n * 2 : n;
        if (n > tableAt || refs > (tableAt - pos) / refSize) return false;
        for (uint64_t i = 0; i < refs; ++i) {
            uint64_t r = readBE(d.data() + pos + i * refSize, refSize);
            if (r >= count) return false;
            out.push_back(r);
        }
        return true;
    };

    // depth[obj]: 0 unknown, -1 on the current path, else the depth of its subtree.
    std::vector<int> depth(count, 0);
    struct Frame {
        uint64_t obj;
        std::vector<uint64_t> kids;
        size_t next = 0;
        int best = 1;
    };
    std::vector<Frame> stack;
    stack.push_back({top, {}, 0, 1});
    depth[top] = -1;
    if (!children(top, stack.back().kids)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.kids.size()) {
            uint64_t k = f.kids[f.next++];
            if (depth[k] == -1) return false;  // cycle
            if (depth[k] > 0) {
                f.best = std::max(f.best, depth[k] + 1);
                continue;
            }
            if (static_cast<int>(stack.size()) >= maxDepth + 1) return false;
            Frame child{k, {}, 0, 1};
            if (!children(k, child.kids)) return false;
            depth[k] = -1;
            stack.push_back(std::move(child));
            continue;
        }
        int d0 = f.best;
        depth[f.obj] = d0;
        if (d0 > maxDepth + 1) return false;
        stack.pop_back();
        if (!stack.empty()) stack.back().best = std::max(stack.back().best, d0 + 1);
    }
    return depth[top] <= maxDepth + 1;
}

// ---- libplist <-> PlistValue -------------------------------------------------------------

// Text a list may hold: UTF-8 without NULs (libplist writes C strings).
bool storableText(const std::string& s) { return s.find('\0') == std::string::npos && TextCodec::isValidUtf8(s); }

std::optional<PlistValue> fromNode(plist_t node, int depth) {
    if (depth > PropertyList::kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PlistValue(static_cast<int64_t>(v));  // signed values are stored two's complement
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        const char* s = plist_get_string_ptr(node, &len);
        std::string text = s ? std::string(s, len) : std::string();
        // A text that is not clean UTF-8 would be shown or stored wrongly later.
        if (!storableText(text)) return std::nullopt;
        return PlistValue(std::move(text));
    }
    case PLIST_DATA: {
        char* p = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &p, &len);
        Bytes b(reinterpret_cast<uint8_t*>(p), reinterpret_cast<uint8_t*>(p) + (p ? len : 0));
        free(p);
        return PlistValue(std::move(b));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // libplist splits a date into truncated seconds and the fraction's magnitude, so
        // before the reference date the fraction counts backwards.
        double frac = std::abs(usec) / 1e6;
        return PlistValue(PlistValue::Date{sec < 0 ? sec - frac : sec + frac});
    }
    case PLIST_ARRAY: {
        PlistValue::Array a;
        uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            auto v = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!v) return std::nullopt;
            a.push_back(std::move(*v));
        }
        return PlistValue(std::move(a));
    }
    case PLIST_DICT: {
        PlistValue::Dict dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        std::optional<PlistValue> result;
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                free(key);
                break;
            }
            auto v = fromNode(val, depth + 1);
            if (!v || !key || !TextCodec::isValidUtf8(key)) {
                free(key);
                ok = false;
                break;
            }
            dict.insert_or_assign(std::string(key), std::move(*v));
            free(key);
        }
        free(it);
        if (!ok) return std::nullopt;
        return PlistValue(std::move(dict));
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PlistValue(static_cast<int64_t>(v));
    }
    default: return std::nullopt;
    }
}

// Null (and values that cannot be stored) give a null pointer; `ok` turns false for the latter.
plist_t toNode(const PlistValue& v, int depth, bool& ok) {
    if (depth > PropertyList::kMaxDepth) {
        ok = false;
        return nullptr;
    }
    switch (v.type()) {
    case PlistValue::Type::Null: return nullptr;
    case PlistValue::Type::Bool: return plist_new_bool(*v.get<bool>() ? 1 : 0);
    case PlistValue::Type::Integer: return plist_new_uint(static_cast<uint64_t>(*v.get<int64_t>()));
    case PlistValue::Type::Real: return plist_new_real(*v.get<double>());
    case PlistValue::Type::Text:
        if (!storableText(*v.get<std::string>())) {
            ok = false;
            return nullptr;
        }
        return plist_new_string(v.get<std::string>()->c_str());
    case PlistValue::Type::Data: {
        const Bytes& b = *v.get<Bytes>();
        return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case PlistValue::Type::Date: {
        double s = v.get<PlistValue::Date>()->sinceReference;
        if (!std::isfinite(s) || s < INT32_MIN || s >= double(INT32_MAX) + 1) {
            ok = false;
            return nullptr;
        }
        double whole = std::floor(s);
        auto usec = static_cast<int32_t>(std::llround((s - whole) * 1e6));
        auto sec = static_cast<int32_t>(whole);
        if (usec >= 1000000) {
            usec -= 1000000;
            if (sec == INT32_MAX) {
                ok = false;
                return nullptr;
            }
            ++sec;
        }
        return plist_new_date(sec, usec);
    }
    case PlistValue::Type::Array: {
        PlistPtr arr(plist_new_array());
        for (const auto& item : *v.get<PlistValue::Array>()) {
            plist_t child = toNode(item, depth + 1, ok);
            if (!ok) return nullptr;
            if (child) plist_array_append_item(arr.get(), child);
        }
        return arr.release();
    }
    case PlistValue::Type::Dict: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, item] : *v.get<PlistValue::Dict>()) {
            if (!storableText(key)) {
                ok = false;
                return nullptr;
            }
            plist_t child = toNode(item, depth + 1, ok);
            if (!ok) return nullptr;
            if (child) plist_dict_set_item(dict.get(), key.c_str(), child);
        }
        return dict.release();
    }
    }
    ok = false;
    return nullptr;
}

}  // namespace

std::optional<PlistValue> PropertyList::parse(std::span<const uint8_t> data) {
    if (data.empty() || data.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    const char* p = reinterpret_cast<const char*>(data.data());
    auto len = static_cast<uint32_t>(data.size());
    if (plist_is_binary(p, len)) {
        if (!binaryDepthWithin(data, kMaxDepth)) return std::nullopt;
    } else if (!xmlAcceptable(std::string_view(p, len), kMaxDepth)) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(p, len, &root);
    if (!root) return std::nullopt;
    PlistPtr owner(root);
    return fromNode(root, 0);
}

std::optional<Bytes> PropertyList::serialize(const PlistValue& value, PlistFormat format) {
    bool ok = true;
    PlistPtr root(toNode(value, 0, ok));
    if (!ok) return std::nullopt;
    if (!root) root.reset(plist_new_dict());
    char* out = nullptr;
    uint32_t len = 0;
    if (format == PlistFormat::Xml)
        plist_to_xml(root.get(), &out, &len);
    else
        plist_to_bin(root.get(), &out, &len);
    if (!out) return std::nullopt;
    Bytes bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + len);
    if (format == PlistFormat::Xml)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return bytes;
}

std::optional<PlistValue> PropertyList::readFile(const std::filesystem::path& path) {
    auto data = FileIO::readFile(path, FileIO::kDefaultMaxBytes);
    if (!data) return std::nullopt;
    return parse(*data);
}

bool PropertyList::writeFile(const std::filesystem::path& path, const PlistValue& value, PlistFormat format,
                             std::error_code& error) {
    auto bytes = serialize(value, format);
    if (!bytes) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    return FileIO::writeAtomically(path, *bytes, error);
}

}  // namespace platform
