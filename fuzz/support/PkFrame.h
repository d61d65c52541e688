#pragma once
// The input of the key-record target: an operation, a key type, both key records at the
// full sizes the program keeps them in, and a payload.
//
//   [operation][key type][public record: 1,024 bytes][private record: 3,072 bytes][payload]
//
// Its mutator keeps that frame: it changes one field of a record at a time (a number's
// words, its word count or sign, the size or curve byte, a field of a key-type-0 record)
// or the payload, so that mutated records stay close to real ones instead of shrinking to
// a few hundred bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pkframe {

inline constexpr std::size_t kPublicAt = 2;
inline constexpr std::size_t kPublicSize = 1024;
inline constexpr std::size_t kPrivateAt = kPublicAt + kPublicSize;
inline constexpr std::size_t kPrivateSize = 3072;
inline constexpr std::size_t kPayloadAt = kPrivateAt + kPrivateSize;
inline constexpr std::size_t kMaxPayload = 1024;
inline constexpr unsigned kOperations = 8;
inline constexpr unsigned kKeyTypes = 5;

// Operations: 0 encipher with the public key (then decipher with the private one), 1 decipher
// with the private key, 2 and 3 the same the other way round, 4 check the payload as a
// signature of kSignedText (no digest), 5 check it as a seal of that text's SM3 digest in
// hexadecimal, 6 check the key pair, 7 read the records and their sizes.
enum Operation : unsigned { kEncipher, kDecipher, kSign, kRecover, kVerify, kVerifySeal, kCheckPair, kRead };
inline constexpr char kSignedText[] = "price=10.25&volume=300";
inline constexpr int kSealHash = 8;

// A field of a record: where it lies and how big it is.
struct Field {
    std::size_t at = 0;
    std::size_t size = 0;
    bool number = false;  // a serialised number: count byte, sign byte, words
};

// The fields of a record of a key type, in order. Key type 0 has fixed fields; the others
// a header byte followed by serialised numbers, walked as far as they stay in the record.
std::vector<Field> FieldsOf(unsigned keyType, bool isPublic, const uint8_t* record, std::size_t size);

// The frame of the given parts (the payload may be empty).
std::vector<uint8_t> Compose(unsigned operation, unsigned keyType, const std::vector<uint8_t>& publicRecord,
                             const std::vector<uint8_t>& privateRecord, const std::vector<uint8_t>& payload);

// One mutation of the frame in place; returns the new size (at most maxSize).
std::size_t Mutate(uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed);

}  // namespace pkframe
