#pragma once
// Byte buffers and bounds-checked readers/writers for wire and file formats.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

using Bytes = std::vector<uint8_t>;

inline Bytes toBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string toString(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

// The one reader of wire and file formats. Two ways to read, both bounds-checked:
// - in sequence (u8(), u16le(), take() ...): a read past the end returns 0 (or an empty
//   block), leaves the position unchanged and clears ok() for good, so a decoder can read a
//   whole record and check ok() once at the end;
// - at a fixed offset (at<T>(), sub()), for answers whose fields past the end read as zero:
//   these neither move the position nor touch ok().
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
    explicit ByteReader(std::string_view data) : data_(reinterpret_cast<const uint8_t*>(data.data()), data.size()) {}

    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }

    uint8_t u8();
    uint16_t u16le();
    uint16_t u16be();
    uint32_t u32le();
    uint32_t u32be();
    uint64_t u64le();
    uint64_t u64be();
    int8_t i8() { return static_cast<int8_t>(u8()); }
    int16_t i16le() { return static_cast<int16_t>(u16le()); }
    int16_t i16be() { return static_cast<int16_t>(u16be()); }
    int32_t i32le() { return static_cast<int32_t>(u32le()); }
    int32_t i32be() { return static_cast<int32_t>(u32be()); }
    int64_t i64le() { return static_cast<int64_t>(u64le()); }
    int64_t i64be() { return static_cast<int64_t>(u64be()); }
    float f32le();
    double f64le();

    // The next n bytes, or an empty span (and !ok()) when fewer remain.
    std::span<const uint8_t> take(size_t n);
    bool skip(size_t n) { return take(n).size() == n && ok_; }

    size_t size() const { return data_.size(); }
    // Whether `length` bytes at `offset` lie wholly within the data (no overflow).
    bool fits(uint64_t offset, uint64_t length) const {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    // The little-endian integer or float at `offset`; 0 when it does not lie wholly within.
    template <typename T>
    T at(uint64_t offset) const {
        if (!fits(offset, sizeof(T))) return T{};
        return load<T>(data_.data() + offset);
    }
    // The little-endian integer or float at `p`, which the caller has found to lie wholly
    // within its data: a loop over records checks them once as a whole, not field by field.
    template <typename T>
    static T load(const uint8_t* p) {
        static_assert(std::is_arithmetic_v<T>, "fields are integers or floats");
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, p, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    // The `length` bytes at `offset`; empty when they do not lie wholly within.
    std::span<const uint8_t> sub(uint64_t offset, uint64_t length) const {
        if (!fits(offset, length)) return {};
        return data_.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
    }
    // How many records of `size` bytes from `first` to decode: the count, but no more than
    // lie wholly within the data.
    size_t wholeRecords(size_t first, size_t size, int32_t count) const {
        if (count <= 0 || size == 0 || first > data_.size()) return 0;
        return std::min<size_t>(static_cast<size_t>(count), (data_.size() - first) / size);
    }

private:
    bool need(size_t n);
    uint64_t readLE(size_t n);
    uint64_t readBE(size_t n);

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends integers and blocks to a Bytes buffer it does not own.
class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : out_(out) {}

    void u8(uint8_t v) { out_.push_back(v); }
    void u16le(uint16_t v) { putLE(v, 2); }
    void u16be(uint16_t v) { putBE(v, 2); }
    void u32le(uint32_t v) { putLE(v, 4); }
    void u32be(uint32_t v) { putBE(v, 4); }
    void u64le(uint64_t v) { putLE(v, 8); }
    void u64be(uint64_t v) { putBE(v, 8); }
    void f32le(float v);
    void f64le(double v);
    void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void bytes(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    // Appends n copies of a byte (padding).
    void fill(size_t n, uint8_t v = 0) { out_.insert(out_.end(), n, v); }

private:
    void putLE(uint64_t v, size_t n);
    void putBE(uint64_t v, size_t n);
    Bytes& out_;
};

}  // namespace platform
