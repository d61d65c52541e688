#include "crypto/TRC5.h"

#include "crypto/ByteOrder.h"

#include <algorithm>

using namespace ByteOrder;

namespace {
constexpr uint32_t kP32 = 0xB7E15163;
constexpr uint32_t kQ32 = 0x9E3779B9;
}  // namespace

void RcKeySchedule(const unsigned char* key, int length, uint32_t* table, std::size_t words) {
  const int bytes = key == nullptr ? 0 : std::max(length, 0);
  const size_t c = std::max<size_t>(1, (static_cast<size_t>(bytes) + 3) / 4);
  platform::Secret<std::vector<uint32_t>> l(c);
  for (int i = 0; i < bytes; ++i) l[i / 4] |= static_cast<uint32_t>(key[i]) << (8 * (i % 4));
  const size_t t = words;
  if (t == 0) return;
  table[0] = kP32;
  for (size_t i = 1; i < t; ++i) table[i] = table[i - 1] + kQ32;
  uint32_t a = 0, b = 0;
  size_t i = 0, j = 0;
  for (size_t step = 0; step < 3 * std::max(t, c); ++step) {
    a = table[i] = Rotl32(table[i] + a + b, 3);
    b = l[j] = Rotl32(l[j] + a + b, a + b);
    i = (i + 1) % t;
    j = (j + 1) % c;
  }
}

TRC5::TRC5(const unsigned char* key, int length, unsigned int rounds)
    : m_rounds(rounds), m_tableWords(2 * rounds + 2), m_table(m_tableWords) {
  RcKeySchedule(key, length, m_table.data(), m_table.size());
}

void TRC5::EncryptBlock(const unsigned char* in, unsigned char* out) {
  const uint32_t* s = m_table.data();
  uint32_t a = LoadBE32(in) + s[0];
  uint32_t b = LoadBE32(in + 4) + s[1];
  for (unsigned int i = 1; i <= m_rounds; ++i) {
    a = Rotl32(a ^ b, b) + s[2 * i];
    b = Rotl32(b ^ a, a) + s[2 * i + 1];
  }
  StoreBE32(out, a);
  StoreBE32(out + 4, b);
}

void TRC5::DecryptBlock(const unsigned char* in, unsigned char* out) {
  const uint32_t* s = m_table.data();
  uint32_t a = LoadBE32(in);
  uint32_t b = LoadBE32(in + 4);
  for (unsigned int i = m_rounds; i >= 1; --i) {
    b = Rotr32(b - s[2 * i + 1], a) ^ a;
    a = Rotr32(a - s[2 * i], b) ^ b;
  }
  StoreBE32(out, a - s[0]);
  StoreBE32(out + 4, b - s[1]);
}
