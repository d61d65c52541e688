#include "crypto/TIteratedHash.h"

#include <cstdint>
#include <cstring>

TIteratedHash<unsigned int>::TIteratedHash(unsigned int blockSize, unsigned int digestSize)
    : m_blockSize(blockSize), m_bufferWords(blockSize / 4), m_buffer(blockSize / 4, 0), m_stateWords(digestSize / 4),
      m_state(digestSize / 4, 0) {}

void TIteratedHash<unsigned int>::Update(const unsigned char* data, unsigned int length) {
  if (length == 0 || data == nullptr) return;
  const unsigned int oldLo = m_countLo;
  m_countLo = oldLo + (length << 3);
  if (m_countLo < oldLo) ++m_countHi;
  m_countHi += length >> 29;

  unsigned int pos = (oldLo >> 3) % m_blockSize;
  unsigned char* buffer = Buffer();
  if (pos > 0) {
    if (pos + length < m_blockSize) {
      std::memcpy(buffer + pos, data, length);
      return;
    }
    const unsigned int take = m_blockSize - pos;
    std::memcpy(buffer + pos, data, take);
    HashBlock(m_buffer.data());
    data += take;
    length -= take;
  }
  while (length >= m_blockSize) {
    if (reinterpret_cast<uintptr_t>(data) % alignof(unsigned int) == 0) {
      HashBlock(reinterpret_cast<const unsigned int*>(data));
    } else {
      std::memcpy(buffer, data, m_blockSize);
      HashBlock(m_buffer.data());
    }
    data += m_blockSize;
    length -= m_blockSize;
  }
  if (length > 0) std::memcpy(buffer, data, length);
}

void TIteratedHash<unsigned int>::PadLastBlock(unsigned int lastBlockSize, unsigned char padFirst) {
  const unsigned int pos = (m_countLo >> 3) % m_blockSize;
  unsigned char* buffer = Buffer();
  buffer[pos] = padFirst;
  if (pos + 1 > lastBlockSize) {
    std::memset(buffer + pos + 1, 0, m_blockSize - pos - 1);
    HashBlock(m_buffer.data());
    std::memset(buffer, 0, lastBlockSize);
  } else {
    std::memset(buffer + pos + 1, 0, lastBlockSize - pos - 1);
  }
}
