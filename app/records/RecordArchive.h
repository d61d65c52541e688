#pragma once

// Keyed archiving of value records. A record stays a plain struct (copyable, comparable)
// and opts in with three members:
//
//   static constexpr const char* kArchiveClass = "StockInfo";   // class tag in the archive
//   void encodeWithCoder(platform::KeyedArchiver& coder) const;
//   static StockInfo initWithCoder(const platform::KeyedUnarchiver& coder);
//
// initWithCoder starts from an empty record (every field 0, false or empty), not from the
// struct's initialisers, and a missing key leaves its field empty. The helpers below wrap
// records for the foundation's archiver, so lists of records archive as lists of objects.

#include "foundation/Bytes.h"
#include "foundation/KeyedArchiver.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace etrade {

template <class T>
concept ArchivableRecord = requires(const T& record, platform::KeyedArchiver& out,
                                    const platform::KeyedUnarchiver& in) {
    { T::kArchiveClass } -> std::convertible_to<const char*>;
    record.encodeWithCoder(out);
    { T::initWithCoder(in) } -> std::same_as<T>;
};

// Holds a record for the archiver: encodes the referenced record or decodes into its own.
template <ArchivableRecord T>
class ArchivedRecord final : public platform::Archivable {
public:
    ArchivedRecord() = default;
    explicit ArchivedRecord(const T& record) : m_source(&record) {}

    std::string classTag() const override { return T::kArchiveClass; }
    void encode(platform::KeyedArchiver& coder) const override {
        (m_source ? *m_source : m_value).encodeWithCoder(coder);
    }
    void decode(const platform::KeyedUnarchiver& coder) override { m_value = T::initWithCoder(coder); }

    T& value() { return m_value; }

private:
    const T* m_source = nullptr;
    T m_value{};
};

template <ArchivableRecord T>
void encodeRecord(platform::KeyedArchiver& coder, const std::string& key, const T& record) {
    coder.encodeObject(key, ArchivedRecord<T>(record));
}

// The record under the key, or nothing when absent or of another class.
template <ArchivableRecord T>
std::optional<T> decodeRecord(const platform::KeyedUnarchiver& coder, const std::string& key) {
    auto holder = coder.decodeObject<ArchivedRecord<T>>(key);
    if (!holder) return std::nullopt;
    return std::move(holder->value());
}

template <ArchivableRecord T>
void encodeRecords(platform::KeyedArchiver& coder, const std::string& key, const std::vector<T>& records) {
    std::vector<ArchivedRecord<T>> holders;
    holders.reserve(records.size());
    for (const T& record : records) holders.emplace_back(record);
    coder.encodeObjects(key, holders);
}

// The records of the list under the key, in order; elements of another class are skipped
// and a missing list gives none.
template <ArchivableRecord T>
std::vector<T> decodeRecords(const platform::KeyedUnarchiver& coder, const std::string& key) {
    std::vector<T> records;
    for (auto& holder : coder.decodeObjects<ArchivedRecord<T>>(key)) records.push_back(std::move(holder->value()));
    return records;
}

// A list that may be absent: nothing when the key is missing, so that an archived empty list
// and no list at all stay apart.
template <ArchivableRecord T>
std::optional<std::vector<T>> decodeOptionalRecords(const platform::KeyedUnarchiver& coder, const std::string& key) {
    if (!coder.contains(key)) return std::nullopt;
    return decodeRecords<T>(coder, key);
}

// One record under one root key, as file bytes; nothing when a text cannot be stored.
template <ArchivableRecord T>
std::optional<platform::Bytes> archiveRecord(const std::string& rootKey, const T& record) {
    return platform::KeyedArchiver::archive(rootKey, ArchivedRecord<T>(record));
}

// The record under the root key of file bytes; nothing for a missing, corrupt or foreign file.
template <ArchivableRecord T>
std::optional<T> unarchiveRecord(std::span<const std::uint8_t> data, const std::string& rootKey) {
    auto holder = platform::KeyedUnarchiver::unarchive<ArchivedRecord<T>>(data, rootKey);
    if (!holder) return std::nullopt;
    return std::move(holder->value());
}

}  // namespace etrade
