#include "crypto/TRC6.h"

#include "crypto/ByteOrder.h"
#include "crypto/TRC5.h"

using namespace ByteOrder;

TRC6::TRC6(const unsigned char* key, int length, unsigned int rounds)
    : m_rounds(rounds), m_tableWords(2 * rounds + 4), m_table(m_tableWords) {
  RcKeySchedule(key, length, m_table.data(), m_table.size());
}

void TRC6::EncryptBlock(const unsigned char* in, unsigned char* out) {
  const uint32_t* s = m_table.data();
  uint32_t a = LoadBE32(in), b = LoadBE32(in + 4), c = LoadBE32(in + 8), d = LoadBE32(in + 12);
  b += s[0];
  d += s[1];
  for (unsigned int i = 1; i <= m_rounds; ++i) {
    const uint32_t t = Rotl32(b * (2 * b + 1), 5);
    const uint32_t u = Rotl32(d * (2 * d + 1), 5);
    a = Rotl32(a ^ t, u) + s[2 * i];
    c = Rotl32(c ^ u, t) + s[2 * i + 1];
    const uint32_t oldA = a;
    a = b;
    b = c;
    c = d;
    d = oldA;
  }
  a += s[2 * m_rounds + 2];
  c += s[2 * m_rounds + 3];
  StoreBE32(out, a);
  StoreBE32(out + 4, b);
  StoreBE32(out + 8, c);
  StoreBE32(out + 12, d);
}

void TRC6::DecryptBlock(const unsigned char* in, unsigned char* out) {
  const uint32_t* s = m_table.data();
  uint32_t a = LoadBE32(in), b = LoadBE32(in + 4), c = LoadBE32(in + 8), d = LoadBE32(in + 12);
  c -= s[2 * m_rounds + 3];
  a -= s[2 * m_rounds + 2];
  for (unsigned int i = m_rounds; i >= 1; --i) {
    const uint32_t oldD = d;
    d = c;
    c = b;
    b = a;
    a = oldD;
    const uint32_t u = Rotl32(d * (2 * d + 1), 5);
    const uint32_t t = Rotl32(b * (2 * b + 1), 5);
    c = Rotr32(c - s[2 * i + 1], t) ^ u;
    a = Rotr32(a - s[2 * i], u) ^ t;
  }
  d -= s[1];
  b -= s[0];
  StoreBE32(out, a);
  StoreBE32(out + 4, b);
  StoreBE32(out + 8, c);
  StoreBE32(out + 12, d);
}
