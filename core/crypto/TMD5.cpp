#include "crypto/TMD5.h"

#include "crypto/ByteOrder.h"

using namespace ByteOrder;

namespace {

// floor(|sin(i + 1)| * 2^32)
// clang-format off
constexpr uint32_t kT[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};
// clang-format on

constexpr unsigned int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

TMD5::TMD5() : TIteratedHash<unsigned int>(64, 16) { Init(); }

void TMD5::Init() {
  m_countLo = 0;
  m_countHi = 0;
  m_state[0] = 0x67452301;
  m_state[1] = 0xEFCDAB89;
  m_state[2] = 0x98BADCFE;
  m_state[3] = 0x10325476;
}

void TMD5::Compress(const uint32_t x[16]) {
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int g;
    switch (round) {
    case 0:
      f = (b & c) | (~b & d);
      g = i;
      break;
    case 1:
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
      break;
    case 2:
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
      break;
    default:
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
      break;
    }
    const uint32_t next = b + Rotl32(a + f + kT[i] + x[g], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

void TMD5::HashBlock(const unsigned int* block) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = LoadBE32(bytes + 4 * i);
  Compress(words);
}

void TMD5::Final(unsigned char* digest) {
  PadLastBlock(56, 0x80);
  const unsigned char* bytes = Buffer();
  uint32_t words[16];
  for (int i = 0; i < 14; ++i) words[i] = LoadBE32(bytes + 4 * i);
  words[14] = m_countLo;
  words[15] = m_countHi;
  Compress(words);
  if (digest != nullptr)
    for (int i = 0; i < 4; ++i) StoreBE32(digest + 4 * i, m_state[i]);
  Init();
}
