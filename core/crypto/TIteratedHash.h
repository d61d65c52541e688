#pragma once

#include "crypto/TAlgoBase.h"

#include <vector>

// Base of the block-iterated digests: keeps the bit count as two 32-bit halves and the
// incomplete block, and calls HashBlock for every full block. Subclasses decide the byte
// order in which they read the block's words.
template <class T>
class TIteratedHash;

template <>
class TIteratedHash<unsigned int> : public THashModule {
 public:
  TIteratedHash(unsigned int blockSize, unsigned int digestSize);

  void Update(const unsigned char* data, unsigned int length) override;
  // Writes the pad byte after the data and zeros up to `lastBlockSize`, hashing a full
  // block first when the pad does not fit before it.
  void PadLastBlock(unsigned int lastBlockSize, unsigned char padFirst);

  virtual void Init() = 0;
  // `block` points at blockSize bytes (4-byte aligned).
  virtual void HashBlock(const unsigned int* block) = 0;

 protected:
  unsigned char* Buffer() { return reinterpret_cast<unsigned char*>(m_buffer.data()); }

  unsigned int m_blockSize;
  unsigned int m_countLo = 0;
  unsigned int m_countHi = 0;
  unsigned int m_bufferWords;
  std::vector<unsigned int> m_buffer;
  unsigned int m_stateWords;
  std::vector<unsigned int> m_state;
};
