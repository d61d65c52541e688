/*
 * Builds fuzz inputs of a fixed layout and mutates them without breaking it. Mutate draws one
 * target per call: a head byte, the payload or one of the two records. For a record, MutateRecord
 * asks FieldsOf where the fields lie under the current key type and changes one of them in place.
 * FieldsOf reads the layout from the count bytes as they stand, so ResizeNumber moves the later
 * numbers along with each count it changes.
 */
#include "support/PkFrame.h"

#include <algorithm>
#include <cstring>
#include <random>

// libFuzzer's own mutator; weak so that the seed generator links without libFuzzer.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(uint8_t* data, std::size_t size, std::size_t maxSize);

namespace pkframe {

namespace {

// Key type 0: the fixed records of the small RSA engine.
const std::vector<Field>& Type0Fields(bool isPublic) {
    // The entries lie end to end: the public ones stop at 132 + 128 = 260 and the private ones at
    // 644 + 64 = 708, inside the areas a frame gives them.
    static const std::vector<Field> pub = {{0, 4, false}, {4, 128, false}, {132, 128, false}};
    static const std::vector<Field> priv = {{0, 4, false},     {4, 128, false},  {132, 128, false},
                                            {260, 128, false}, {388, 64, false}, {452, 64, false},
                                            {516, 64, false},  {580, 64, false}, {644, 64, false}};
    return isPublic ? pub : priv;
}

// Mutates bytes [at, at + n) of a buffer without changing their count.
void MutateSlice(uint8_t* p, std::size_t n) {
    if (n == 0) return;
    std::vector<uint8_t> slice(p, p + n);
    // The limit n keeps the mutator from growing the copy. If it returns fewer bytes, only those
    // are written back and the tail of the field keeps its old bytes.
    std::size_t got = LLVMFuzzerMutate(slice.data(), n, n);
    std::memcpy(p, slice.data(), std::min(got, n));
}

// Grows (delta > 0) or shrinks the number at `f` by whole words, moving what follows within
// the record; bytes pushed past the record's end are dropped and the end is zero-filled.
void ResizeNumber(uint8_t* record, std::size_t size, const Field& f, int delta, std::mt19937& rng) {
    const int count = record[f.at];
    // A count of 0 would end the walk in FieldsOf and hide the later numbers, and 255 is the most
    // the count byte holds.
    const int wanted = std::clamp(count + delta, 1, 255);
    if (wanted == count) return;
    const std::size_t end = f.at + f.size;
    if (wanted > count) {
        const std::size_t grow = 4 * static_cast<std::size_t>(wanted - count);
        if (end + grow > size) return;
        std::memmove(record + end + grow, record + end, size - end - grow);
        for (std::size_t i = 0; i < grow; ++i) record[end + i] = static_cast<uint8_t>(rng());
    } else {
        const std::size_t shrink = 4 * static_cast<std::size_t>(count - wanted);
        // A number at 1 with count 3 ends at 15. Going down to 1 word moves what follows from 15
        // to 7, and the last 8 bytes of the record are cleared.
        std::memmove(record + end - shrink, record + end, size - end);
        std::memset(record + size - shrink, 0, shrink);
    }
    record[f.at] = static_cast<uint8_t>(wanted);
}

void MutateRecord(uint8_t* record, std::size_t size, unsigned keyType, bool isPublic, std::mt19937& rng) {
    const std::vector<Field> fields = FieldsOf(keyType, isPublic, record, size);
    if (fields.empty()) {
        MutateSlice(record, std::min<std::size_t>(size, 64));
        return;
    }
    const Field& f = fields[rng() % fields.size()];
    if (!f.number) {
        // The bits field of a key-type-0 record mostly takes sizes near real ones.
        if (f.size == 4 && rng() % 2) {
            const uint32_t bits = static_cast<uint32_t>(rng() % 1100);
            for (int i = 0; i < 4; ++i) record[f.at + i] = static_cast<uint8_t>(bits >> (8 * i));
            return;
        }
        MutateSlice(record + f.at, f.size);
        return;
    }
    switch (rng() % 6) {
    case 0: record[f.at + 1] ^= 1; break;  // sign
    case 1: ResizeNumber(record, size, f, static_cast<int>(rng() % 5) - 2, rng); break;
    // A number field has at least 6 bytes, so the last four are words, never the count or sign.
    case 2: record[f.at + f.size - 1 - rng() % 4] = 0; break;  // a zero top word
    default: MutateSlice(record + f.at + 2, f.size - 2); break;
    }
}

}  // namespace

// For key type 0 the size is ignored, so the record must hold the whole fixed table.
std::vector<Field> FieldsOf(unsigned keyType, bool isPublic, const uint8_t* record, std::size_t size) {
    if (keyType == 0) return Type0Fields(isPublic);
    std::vector<Field> fields;
    if (size == 0) return fields;
    fields.push_back({0, 1, false});  // size index, or curve index with the public mark
    std::size_t at = 1;
    while (at + 2 <= size && record[at] != 0) {
        const std::size_t n = 2 + 4 * static_cast<std::size_t>(record[at]);
        if (at + n > size) break;
        fields.push_back({at, n, true});
        at += n;
    }
    return fields;
}

std::vector<uint8_t> Compose(unsigned operation, unsigned keyType, const std::vector<uint8_t>& publicRecord,
                             const std::vector<uint8_t>& privateRecord, const std::vector<uint8_t>& payload) {
    // Starting from zeros means a record shorter than its area is followed by zero bytes.
    std::vector<uint8_t> frame(kPayloadAt, 0);
    frame[0] = static_cast<uint8_t>(operation);
    frame[1] = static_cast<uint8_t>(keyType);
    std::memcpy(frame.data() + kPublicAt, publicRecord.data(), std::min(publicRecord.size(), kPublicSize));
    std::memcpy(frame.data() + kPrivateAt, privateRecord.data(), std::min(privateRecord.size(), kPrivateSize));
    frame.insert(frame.end(), payload.begin(), payload.begin() + std::min(payload.size(), kMaxPayload));
    return frame;
}

std::size_t Mutate(uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed) {
    if (maxSize < kPayloadAt) return LLVMFuzzerMutate(data, size, maxSize);
    if (size < kPayloadAt) {
        std::memset(data + size, 0, kPayloadAt - size);
        size = kPayloadAt;
    }
    std::mt19937 rng(seed);
    const unsigned keyType = data[1] % kKeyTypes;
    switch (rng() % 10) {
    case 0: data[rng() % 2] = static_cast<uint8_t>(rng()); break;
    case 1:
    case 2:
    case 3: {
        const std::size_t room = std::min(maxSize - kPayloadAt, kMaxPayload);
        // An overlong payload is cut first: a 6000-byte frame holds 1902 payload bytes, of which
        // at most 1024 go to the mutator, so the result never exceeds 5122 bytes.
        const std::size_t payload = std::min(size - kPayloadAt, room);
        return kPayloadAt + LLVMFuzzerMutate(data + kPayloadAt, payload, room);
    }
    case 4:
    case 5:
    case 6: MutateRecord(data + kPublicAt, kPublicSize, keyType, true, rng); break;
    default: MutateRecord(data + kPrivateAt, kPrivateSize, keyType, false, rng); break;
    }
    return size;
}

}  // namespace pkframe
