#include "crypto/Sm4Core.h"

#include "crypto/ByteOrder.h"

#include <array>

using namespace ByteOrder;

namespace {

// The S-box: an affine map, inversion in GF(2^8) modulo x^8+x^7+x^6+x^5+x^4+x^2+1, and the
// same affine map again.
// clang-format off
constexpr unsigned char kSbox[256] = {
    0xD6, 0x90, 0xE9, 0xFE, 0xCC, 0xE1, 0x3D, 0xB7, 0x16, 0xB6, 0x14, 0xC2, 0x28, 0xFB, 0x2C, 0x05,
    0x2B, 0x67, 0x9A, 0x76, 0x2A, 0xBE, 0x04, 0xC3, 0xAA, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99,
    0x9C, 0x42, 0x50, 0xF4, 0x91, 0xEF, 0x98, 0x7A, 0x33, 0x54, 0x0B, 0x43, 0xED, 0xCF, 0xAC, 0x62,
    0xE4, 0xB3, 0x1C, 0xA9, 0xC9, 0x08, 0xE8, 0x95, 0x80, 0xDF, 0x94, 0xFA, 0x75, 0x8F, 0x3F, 0xA6,
    0x47, 0x07, 0xA7, 0xFC, 0xF3, 0x73, 0x17, 0xBA, 0x83, 0x59, 0x3C, 0x19, 0xE6, 0x85, 0x4F, 0xA8,
    0x68, 0x6B, 0x81, 0xB2, 0x71, 0x64, 0xDA, 0x8B, 0xF8, 0xEB, 0x0F, 0x4B, 0x70, 0x56, 0x9D, 0x35,
    0x1E, 0x24, 0x0E, 0x5E, 0x63, 0x58, 0xD1, 0xA2, 0x25, 0x22, 0x7C, 0x3B, 0x01, 0x21, 0x78, 0x87,
    0xD4, 0x00, 0x46, 0x57, 0x9F, 0xD3, 0x27, 0x52, 0x4C, 0x36, 0x02, 0xE7, 0xA0, 0xC4, 0xC8, 0x9E,
    0xEA, 0xBF, 0x8A, 0xD2, 0x40, 0xC7, 0x38, 0xB5, 0xA3, 0xF7, 0xF2, 0xCE, 0xF9, 0x61, 0x15, 0xA1,
    0xE0, 0xAE, 0x5D, 0xA4, 0x9B, 0x34, 0x1A, 0x55, 0xAD, 0x93, 0x32, 0x30, 0xF5, 0x8C, 0xB1, 0xE3,
    0x1D, 0xF6, 0xE2, 0x2E, 0x82, 0x66, 0xCA, 0x60, 0xC0, 0x29, 0x23, 0xAB, 0x0D, 0x53, 0x4E, 0x6F,
    0xD5, 0xDB, 0x37, 0x45, 0xDE, 0xFD, 0x8E, 0x2F, 0x03, 0xFF, 0x6A, 0x72, 0x6D, 0x6C, 0x5B, 0x51,
    0x8D, 0x1B, 0xAF, 0x92, 0xBB, 0xDD, 0xBC, 0x7F, 0x11, 0xD9, 0x5C, 0x41, 0x1F, 0x10, 0x5A, 0xD8,
    0x0A, 0xC1, 0x31, 0x88, 0xA5, 0xCD, 0x7B, 0xBD, 0x2D, 0x74, 0xD0, 0x12, 0xB8, 0xE5, 0xB4, 0xB0,
    0x89, 0x69, 0x97, 0x4A, 0x0C, 0x96, 0x77, 0x7E, 0x65, 0xB9, 0xF1, 0x09, 0xC5, 0x6E, 0xC6, 0x84,
    0x18, 0xF0, 0x7D, 0xEC, 0x3A, 0xDC, 0x4D, 0x20, 0x79, 0xEE, 0x5F, 0x3E, 0xD7, 0xCB, 0x39, 0x48,
};
// clang-format on

constexpr uint32_t kFK[4] = {0xA3B1BAC6, 0x56AA3350, 0x677D9197, 0xB27022DC};

// CK: byte j of word i is (4i + j) * 7 mod 256.
constexpr uint32_t CK(int i) {
  uint32_t w = 0;
  for (int j = 0; j < 4; ++j) w = (w << 8) | static_cast<uint32_t>(((4 * i + j) * 7) & 0xFF);
  return w;
}

inline uint32_t Tau(uint32_t a) {
  return static_cast<uint32_t>(kSbox[a >> 24]) << 24 | static_cast<uint32_t>(kSbox[(a >> 16) & 0xFF]) << 16 |
      static_cast<uint32_t>(kSbox[(a >> 8) & 0xFF]) << 8 | kSbox[a & 0xFF];
}

constexpr uint32_t LinearRound(uint32_t b) { return b ^ Rotl32(b, 2) ^ Rotl32(b, 10) ^ Rotl32(b, 18) ^ Rotl32(b, 24); }

// The round transform T = L(tau(x)) is linear over the four S-box outputs, so it splits
// into four byte-indexed tables.
using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr RoundTables MakeRoundTables() {
  RoundTables t{};
  for (int i = 0; i < 4; ++i)
    for (int x = 0; x < 256; ++x) t[i][x] = LinearRound(static_cast<uint32_t>(kSbox[x]) << (24 - 8 * i));
  return t;
}

constexpr RoundTables kRound = MakeRoundTables();

inline uint32_t T(uint32_t x) {
  return kRound[0][x >> 24] ^ kRound[1][(x >> 16) & 0xFF] ^ kRound[2][(x >> 8) & 0xFF] ^ kRound[3][x & 0xFF];
}

inline uint32_t TKey(uint32_t x) {
  const uint32_t b = Tau(x);
  return b ^ Rotl32(b, 13) ^ Rotl32(b, 23);
}

inline void CryptBlock(uint32_t x[4], const uint32_t rk[32]) {
  uint32_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
  for (int i = 0; i < 32; i += 4) {
    x0 ^= T(x1 ^ x2 ^ x3 ^ rk[i]);
    x1 ^= T(x2 ^ x3 ^ x0 ^ rk[i + 1]);
    x2 ^= T(x3 ^ x0 ^ x1 ^ rk[i + 2]);
    x3 ^= T(x0 ^ x1 ^ x2 ^ rk[i + 3]);
  }
  x[0] = x3;
  x[1] = x2;
  x[2] = x1;
  x[3] = x0;
}

}  // namespace

const uint32_t* Sm4KeySchedule(const uint32_t* source, bool withDecrypt, uint32_t key[4], uint32_t encryptKeys[32],
                               uint32_t decryptKeys[32]) {
  if (source != nullptr)
    for (int i = 0; i < 4; ++i) key[i] = source[i];
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = key[i] ^ kFK[i];
  for (int i = 0; i < 32; ++i) {
    const uint32_t next = k[i % 4] ^ TKey(k[(i + 1) % 4] ^ k[(i + 2) % 4] ^ k[(i + 3) % 4] ^ CK(i));
    k[i % 4] = next;
    encryptKeys[i] = next;
  }
  if (withDecrypt && decryptKeys != nullptr)
    for (int i = 0; i < 32; ++i) decryptKeys[i] = encryptKeys[31 - i];
  return source;
}

uint32_t* Sm4Crypt(uint32_t* data, int length, const uint32_t roundKeys[32]) {
  if (data == nullptr) return nullptr;
  for (int block = 0; block < length / 16; ++block) CryptBlock(data + 4 * block, roundKeys);
  return data;
}

uint32_t* Sm4CryptChecked(uint32_t* data, int length, const uint32_t roundKeys[32]) {
  if (data == nullptr || roundKeys == nullptr) return data;
  return Sm4Crypt(data, length, roundKeys);
}

void Sm4KeyScheduleBytes(const unsigned char key[16], uint32_t encryptKeys[32], uint32_t decryptKeys[32]) {
  uint32_t words[4];
  for (int i = 0; i < 4; ++i) words[i] = LoadLE32(key + 4 * i);
  uint32_t area[4];
  Sm4KeySchedule(words, true, area, encryptKeys, decryptKeys);
}

namespace {

unsigned char* CryptBytes(unsigned char* data, int length, const uint32_t rk[32]) {
  if (data == nullptr) return nullptr;
  for (int at = 0; at + 16 <= length; at += 16) {
    uint32_t x[4];
    for (int i = 0; i < 4; ++i) x[i] = LoadLE32(data + at + 4 * i);
    CryptBlock(x, rk);
    for (int i = 0; i < 4; ++i) StoreLE32(data + at + 4 * i, x[i]);
  }
  return data;
}

}  // namespace

unsigned char* Sm4EncryptBlocks(unsigned char* data, int length, const uint32_t encryptKeys[32]) {
  return CryptBytes(data, length, encryptKeys);
}

unsigned char* Sm4DecryptBlocks(unsigned char* data, int length, const uint32_t decryptKeys[32]) {
  return CryptBytes(data, length, decryptKeys);
}
