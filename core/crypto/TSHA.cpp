#include "crypto/TSHA.h"

#include "clib/ClibVerify.h"
#include "crypto/ByteOrder.h"
#include "crypto/Sha1Core.h"

#include <climits>
#include <cstring>

using namespace ByteOrder;

TSHA::TSHA() : TIteratedHash<unsigned int>(64, 20) { Init(); }

void TSHA::Init() {
  m_countLo = 0;
  m_countHi = 0;
  for (int i = 0; i < 5; ++i) m_state[i] = Sha1Core::kInit[i];
}

void TSHA::HashBlock(const unsigned int* block) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = LoadLE32(bytes + 4 * i);
  uint32_t state[5];
  for (int i = 0; i < 5; ++i) state[i] = m_state[i];
  Sha1Core::Compress(state, words);
  for (int i = 0; i < 5; ++i) m_state[i] = state[i];
}

void TSHA::Final(unsigned char* digest) {
  PadLastBlock(56, 0x80);
  unsigned char* bytes = Buffer();
  StoreLE32(bytes + 56, m_countHi);
  StoreLE32(bytes + 60, m_countLo);
  HashBlock(m_buffer.data());
  if (digest != nullptr)
    for (int i = 0; i < 5; ++i) StoreLE32(digest + 4 * i, m_state[i]);
  Init();
}

void TSHA1::Update(const unsigned char* data, unsigned int length) {
  // Lengths beyond the signed range are refused like null data: the digest becomes zeros.
  const int signedLength = length > static_cast<unsigned int>(INT_MAX) ? -1 : static_cast<int>(length);
  if (Sha1WordArrayDigest(data, signedLength, m_digest, sizeof m_digest) == nullptr)
    std::memset(m_digest, 0, sizeof m_digest);
}

void TSHA1::Final(unsigned char* digest) {
  // The check is logged by its text; keep that text as it stands.
  // clang-format off
  CLIBVERIFY(digest!=NULL);
  // clang-format on
  if (digest == nullptr) return;
  std::memcpy(digest, m_digest, sizeof m_digest);
}
