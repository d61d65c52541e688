#pragma once

#include <cstdint>

// Single DES (FIPS 46-3) on 8-byte blocks read and written as 64-bit big-endian numbers.
// The building block of CDesContext; kept apart so the context only arranges passes.
struct DesSchedule {
  // 16 round keys, each as the eight 6-bit groups that feed the S-boxes.
  uint8_t k[16][8];
};

namespace DesCore {

enum Direction { kEncrypt = 0, kDecrypt = 1 };

// Round keys of an 8-byte key (parity bits ignored); for deciphering in reverse order.
void KeySchedule(const unsigned char key[8], int direction, DesSchedule& out);

// One DES pass over 8 bytes; in and out may be the same.
void Block(const DesSchedule& s, const unsigned char in[8], unsigned char out[8]);

}  // namespace DesCore
