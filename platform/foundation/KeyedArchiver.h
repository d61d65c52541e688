#pragma once
// Keyed archives: objects encode their fields by key into a property list, one root key per
// file, and decode them again.
//
//   class Site : public platform::Archivable {
//   public:
//       std::string classTag() const override { return "Site"; }
//       void encode(platform::KeyedArchiver& a) const override
//       {
//           a.encodeText("Sitehost", host);
//           a.encodeInt32("Siteport", port);
//       }
//       void decode(const platform::KeyedUnarchiver& u) override
//       {
//           host = u.decodeText("Sitehost");
//           port = u.decodeInt32("Siteport");
//       }
//       std::string host;
//       int32_t port = 0;
//   };
//
//   platform::Bytes data = platform::KeyedArchiver::archive("root", site);
//   std::shared_ptr<Site> back = platform::KeyedUnarchiver::unarchive<Site>(data, "root");
//
// Decoding is forgiving by design: a missing key or one of another type decodes as 0,
// false, an empty text, empty bytes, no date, no object or an empty list. A truncated,
// garbage or hostile file decodes as nothing (null), never a crash. A nested object decodes
// only when its stored class tag equals the requested type's tag; objects nest at most
// PropertyList::kMaxDepth levels.
//
// The format is this program's own: a property list whose top level holds the root key;
// each object is a dictionary of its keys plus "$class" with its tag. Dates keep whole
// seconds in XML form and microseconds in binary form (the default).

#include "foundation/Bytes.h"
#include "foundation/PropertyList.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

class Archivable {
public:
    virtual ~Archivable() = default;
    // Names the class in the archive; decoding checks it.
    virtual std::string classTag() const = 0;
    virtual void encode(KeyedArchiver& archiver) const = 0;
    // Called on a default-constructed object.
    virtual void decode(const KeyedUnarchiver& unarchiver) = 0;
};

class KeyedArchiver {
public:
    void encodeInt32(const std::string& key, int32_t v) { put(key, PlistValue(int64_t(v))); }
    void encodeInt64(const std::string& key, int64_t v) { put(key, PlistValue(v)); }
    void encodeBool(const std::string& key, bool v) { put(key, PlistValue(v)); }
    void encodeFloat(const std::string& key, float v) { put(key, PlistValue(double(v))); }
    void encodeDouble(const std::string& key, double v) { put(key, PlistValue(v)); }
    // Text must be UTF-8 without NULs, or the archive cannot be written (see finish()).
    void encodeText(const std::string& key, const std::string& v) { put(key, PlistValue(v)); }
    void encodeBytes(const std::string& key, const Bytes& v) { put(key, PlistValue(v)); }
    // A date as seconds since 2001-01-01 UTC (LocalDate::toReference).
    void encodeDate(const std::string& key, double sinceReference) {
        put(key, PlistValue(PlistValue::Date{sinceReference}));
    }
    void encodeTexts(const std::string& key, const std::vector<std::string>& v);
    // A null pointer stores nothing (decodes as absent).
    void encodeObject(const std::string& key, const Archivable* object);
    void encodeObject(const std::string& key, const Archivable& object) { encodeObject(key, &object); }
    template <class P>
    void encodeObjects(const std::string& key, const std::vector<P>& objects) {
        std::vector<const Archivable*> raw;
        raw.reserve(objects.size());
        for (const auto& o : objects) raw.push_back(pointerOf(o));
        encodeObjectList(key, raw);
    }
    void encodeObjectList(const std::string& key, const std::vector<const Archivable*>& objects);

    // The archive so far as a property-list tree.
    const PlistValue::Dict& fields() const { return fields_; }
    // The encoded file; nothing when a text was not storable.
    std::optional<Bytes> finish(PlistFormat format = PlistFormat::Binary) const;

    // One object under one root key.
    static std::optional<Bytes> archive(const std::string& rootKey, const Archivable& object,
                                        PlistFormat format = PlistFormat::Binary);
    // Archives and writes atomically.
    static bool archiveToFile(const std::filesystem::path& path, const std::string& rootKey, const Archivable& object,
                              std::error_code& error, PlistFormat format = PlistFormat::Binary);

private:
    template <class P>
    static const Archivable* pointerOf(const P& p) {
        if constexpr (std::is_pointer_v<P>)
            return p;
        else if constexpr (std::is_base_of_v<Archivable, P>)
            return &p;
        else
            return p.get();
    }
    void put(const std::string& key, PlistValue v) { fields_.insert_or_assign(key, std::move(v)); }
    static PlistValue encodeNested(const Archivable& object);

    PlistValue::Dict fields_;
};

class KeyedUnarchiver {
public:
    // Decodes a file's bytes; nothing when they are not a readable archive.
    static std::optional<KeyedUnarchiver> open(std::span<const uint8_t> data);
    static std::optional<KeyedUnarchiver> openFile(const std::filesystem::path& path);

    bool contains(const std::string& key) const { return find(key) != nullptr; }
    int32_t decodeInt32(const std::string& key) const;
    int64_t decodeInt64(const std::string& key) const;
    bool decodeBool(const std::string& key) const;
    float decodeFloat(const std::string& key) const;
    double decodeDouble(const std::string& key) const;
    std::string decodeText(const std::string& key) const;
    Bytes decodeBytes(const std::string& key) const;
    // Seconds since the reference date, or nothing when absent.
    std::optional<double> decodeDate(const std::string& key) const;
    std::vector<std::string> decodeTexts(const std::string& key) const;

    // The object stored under `key` when its class tag is T's, else null.
    template <class T>
    std::shared_ptr<T> decodeObject(const std::string& key) const {
        static_assert(std::is_base_of_v<Archivable, T> && std::is_default_constructible_v<T>);
        return decodeAs<T>(find(key));
    }
    // The objects of a list stored under `key`; elements of another class are skipped.
    template <class T>
    std::vector<std::shared_ptr<T>> decodeObjects(const std::string& key) const {
        static_assert(std::is_base_of_v<Archivable, T> && std::is_default_constructible_v<T>);
        std::vector<std::shared_ptr<T>> out;
        const PlistValue* list = find(key);
        const auto* items = list ? list->get<PlistValue::Array>() : nullptr;
        if (!items) return out;
        for (const auto& item : *items)
            if (auto obj = decodeAs<T>(&item)) out.push_back(std::move(obj));
        return out;
    }

    // One object under one root key; null for a missing, corrupt or foreign file.
    template <class T>
    static std::shared_ptr<T> unarchive(std::span<const uint8_t> data, const std::string& rootKey) {
        auto u = open(data);
        return u ? u->template decodeObject<T>(rootKey) : nullptr;
    }
    template <class T>
    static std::shared_ptr<T> unarchiveFile(const std::filesystem::path& path, const std::string& rootKey) {
        auto u = openFile(path);
        return u ? u->template decodeObject<T>(rootKey) : nullptr;
    }

private:
    KeyedUnarchiver(std::shared_ptr<const PlistValue> root, const PlistValue* node, int depth)
        : root_(std::move(root)), node_(node), depth_(depth) {}
    const PlistValue* find(const std::string& key) const { return node_ ? node_->find(key) : nullptr; }
    // A nested reader for an object dictionary carrying `tag`, or nothing.
    std::optional<KeyedUnarchiver> nested(const PlistValue* value, const std::string& tag) const;

    template <class T>
    std::shared_ptr<T> decodeAs(const PlistValue* value) const {
        auto obj = std::make_shared<T>();
        auto inner = nested(value, obj->classTag());
        if (!inner) return nullptr;
        obj->decode(*inner);
        return obj;
    }

    std::shared_ptr<const PlistValue> root_;  // keeps the tree alive for nested readers
    const PlistValue* node_;
    int depth_;
};

}  // namespace platform
