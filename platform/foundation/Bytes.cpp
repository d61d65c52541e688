/*
 * Turns bytes into integers and floats and back with shifts, so the host's byte order plays no
 * part. Reads here go through need(), which checks bounds before the position moves. Floats travel
 * as the bit pattern of an integer of the same width.
 */
#include "foundation/Bytes.h"

#include <cstring>

namespace platform {

bool ByteReader::need(size_t n) {
    // pos_ never passes the end, so this subtraction cannot wrap, while pos_ + n could for a huge
    // n. After one failure even a read of zero bytes fails.
    if (!ok_ || n > data_.size() - pos_) {
        ok_ = false;
        return false;
    }
    return true;
}

uint64_t ByteReader::readLE(size_t n) {
    if (!need(n)) return 0;
    uint64_t v = 0;
    // Widened before the shift: a byte promoted to int cannot be shifted by 32 or more.
    for (size_t i = 0; i < n; ++i) v |= uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
}

uint64_t ByteReader::readBE(size_t n) {
    if (!need(n)) return 0;
    uint64_t v = 0;
    // Bytes 12 34 (hex) give 0x12, then 0x1234; readLE() makes 0x3412 of them.
    for (size_t i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
}

uint8_t ByteReader::u8() { return static_cast<uint8_t>(readLE(1)); }
uint16_t ByteReader::u16le() { return static_cast<uint16_t>(readLE(2)); }
uint16_t ByteReader::u16be() { return static_cast<uint16_t>(readBE(2)); }
uint32_t ByteReader::u32le() { return static_cast<uint32_t>(readLE(4)); }
uint32_t ByteReader::u32be() { return static_cast<uint32_t>(readBE(4)); }
uint64_t ByteReader::u64le() { return readLE(8); }
uint64_t ByteReader::u64be() { return readBE(8); }

float ByteReader::f32le() {
    uint32_t bits = u32le();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double ByteReader::f64le() {
    uint64_t bits = u64le();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::span<const uint8_t> ByteReader::take(size_t n) {
    if (!need(n)) return {};
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
}

void ByteWriter::putLE(uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::putBE(uint64_t v, size_t n) {
    // Tested before the decrement, so the body sees n-1 down to 0 and the unsigned index ends the
    // loop at zero.
    for (size_t i = n; i-- > 0;) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::f32le(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32le(bits);
}

void ByteWriter::f64le(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64le(bits);
}

}  // namespace platform
