#pragma once

#include "foundation/Secret.h"

#include <cstdint>

// Blowfish keyed from key bytes, enciphering buffers in place in 8-byte blocks, each on its
// own. The two halves of a block are read and written as little-endian words (peers and
// stored texts depend on that order). Without heap storage; the keyed tables are a secret,
// wiped when the context goes. Movable, not copyable.
class CBlowfishContext {
 public:
  CBlowfishContext();
  CBlowfishContext(const unsigned char* key, int length);

  // Keys of length 1 to 32767 are taken; others leave the context unkeyed, because the
  // key bytes are used cyclically and an empty key has no cycle.
  void SetKey(const unsigned char* key, int length);
  bool IsKeyed() const { return m_keyed != 0; }

  // FALSE, buffer untouched, when unkeyed or the length is not a multiple of 8.
  bool EncryptBuffer(unsigned char* buffer, int length) const;
  bool DecryptBuffer(unsigned char* buffer, int length) const;

 private:
  void ResetTables();
  void EncipherWords(uint32_t& left, uint32_t& right) const;
  void DecipherWords(uint32_t& left, uint32_t& right) const;
  uint32_t F(uint32_t x) const;

  struct Tables {
    uint32_t p[18];
    uint32_t s[4][256];
  };

  unsigned char m_keyed = 0;
  platform::Secret<Tables> m_tables;
};
