/*
 * Packs and unpacks message bodies in place, with optional zlib compression and one of several
 * ciphers, and manages the keys those steps use. SetSecurity fixes the key type, cipher and hash
 * choices and obtains the own key pair from a file or by generation. BuildKeyExchange then hands
 * out the own public key, and ExchangeSessionKey recovers a session key with the private one.
 * PackBody compresses first and encrypts second, and UnpackBody reverses that order. Flags such as
 * m_bKeyPair, m_bKeyData and m_bSessionKey record which keys are usable, and the methods that need
 * such a key test its flag before they run.
 */
#include "net/CSkepSecurity.h"

#include "clib/ClibFileWrite.h"
#include "clib/ClibMD5.h"
#include "crypto/TPKI.h"
#include "foundation/Bytes.h"
#include "net/NetFileUtil.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace {

constexpr BYTE kMagic[4] = {'P', 'K', 'I', 0};
constexpr int kBlowfishBlock = 8;
constexpr int kDesUnit = 48;
constexpr WORD kFlagCompress = 0x04;
constexpr WORD kFlagPlain = 0x08;

// Gives the smallest multiple of nUnit not below nValue: 50 with unit 48 gives 97 / 48 = 2 units,
// so 96, while 48 stays 48 and 0 stays 0.
int RoundUp(int nValue, int nUnit) { return (nValue + nUnit - 1) / nUnit * nUnit; }

// Writes byte by byte so the file layout does not depend on the host's byte order: 0x01020304 is
// stored as 04 03 02 01.
void PutLe32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A scratch buffer of a body's room that is wiped when it goes: it holds clear text.
class Scratch {
 public:
  explicit Scratch(int nSize) : m_bytes(static_cast<std::size_t>(nSize)) {}
  ~Scratch() { platform::secureWipe(m_bytes.data(), m_bytes.size()); }
  BYTE* data() { return m_bytes.data(); }

 private:
  std::vector<BYTE> m_bytes;
};

}  // namespace

CSkepSecurity::CSkepSecurity() {
  m_des.SetKey("", 3);
  m_pHash = std::make_unique<THashRender>();
  m_pHash->Create(m_cHashId);
}

// Can be called again to change settings. When it returns FALSE the plain settings have already
// been replaced, but the session cipher and the hash object are still the earlier ones.
BOOL CSkepSecurity::SetSecurity(DWORD dwPKIType, BYTE cKeySize, BYTE cSessionCipher, BYTE cOption, BYTE bHashAppend,
                                BYTE bHashCheck, BYTE cHashId, LPCSTR lpszKeyFile) {
  m_dwPKIType = dwPKIType;
  m_cKeySize = cKeySize;
  m_cSessionCipher = cSessionCipher;
  m_cOption = cOption;
  m_bHashAppend = bHashAppend;
  m_bHashCheck = bHashCheck;
  m_cHashId = cHashId;
  // The type and key size must be stored before this point, because ParseKeyFile compares the file
  // with them. A path that yields no valid pair gets a newly generated one written to it; a null
  // or empty path leaves the current pair alone.
  if (lpszKeyFile != nullptr && *lpszKeyFile != 0 && !LoadKeyFile(lpszKeyFile)) {
    if (!GenerateKeyPair() || !SaveKeyFile(lpszKeyFile)) return FALSE;
  }
  m_session.SetAlgorithm(cSessionCipher);
  // A session key received earlier is set again after the algorithm change. Its length comes from
  // strlen, which relies on the zero fill in ExchangeSessionKey.
  if (m_bSessionKey)
    m_session.SetKey(m_sessionKey.get().data(), static_cast<int>(std::strlen(m_sessionKey.get().data())));
  // With both hash options off no hash object remains, and Digest then returns false.
  m_pHash.reset();
  if (bHashAppend || bHashCheck) {
    m_pHash = std::make_unique<THashRender>();
    m_pHash->Create(cHashId);
  }
  return TRUE;
}

void CSkepSecurity::SetCipherKeyText(LPCSTR lpszText) {
  // A string_view must not be built from a null pointer, so null is handled as empty text.
  const std::string_view text = lpszText != nullptr ? lpszText : "";
  m_blowfish.SetKey(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

void CSkepSecurity::SetSessionCipherKey(LPCSTR lpszKey, int nMode) {
  m_des.SetKey(lpszKey, nMode);
  m_bDesKeyed = 1;
}

// Stores the key used by PublicEncrypt and for the seal in BuildKeyExchange. The old key is
// cleared before the checks, so a refused call leaves no key behind. The digest covers just the
// nLength bytes given, not the zero fill after them.
BOOL CSkepSecurity::SetKeyData(const BYTE* pData, int nLength) {
  m_abKeyData.fill(0);
  m_abKeyDigest.fill(0);
  m_bKeyData = 0;
  if (pData == nullptr || nLength < 1 || nLength > kPublicSize) return FALSE;
  std::memcpy(m_abKeyData.data(), pData, static_cast<std::size_t>(nLength));
  clibMD5Digest(pData, nLength, m_abKeyDigest.data());
  m_bKeyData = 1;
  return TRUE;
}

// On entry *pwLength is the room in pOut, on success the length of the public key written there.
// The digest is optional, and its length argument works the same way; a failed seal sets that
// length to 0 and the call still returns TRUE.
BOOL CSkepSecurity::BuildKeyExchange(BYTE* pOut, WORD* pwLength, char* pDigest, int* pnDigestLength) {
  if (!m_blowfish.IsKeyed() || !m_bKeyPair || !m_bKeyData || pOut == nullptr || pwLength == nullptr) return FALSE;
  const int nPublic = TPKI::KeyBufferSize(m_dwPKIType, m_cKeySize, 1);
  if (nPublic <= 0 || nPublic > kPublicSize || *pwLength < nPublic) return FALSE;
  std::memcpy(pOut, m_abPublic.data(), static_cast<std::size_t>(nPublic));
  // Just whole 8-byte blocks are encrypted and a remainder stays as copied: of 260 bytes, 256
  // would be encrypted. The receiver has to round the same way.
  if (!m_blowfish.EncryptBuffer(pOut, nPublic / kBlowfishBlock * kBlowfishBlock)) {
    *pwLength = 0;
    return FALSE;
  }
  *pwLength = static_cast<WORD>(nPublic);
  if (pDigest != nullptr && pnDigestLength != nullptr) {
    // The seal is taken from m_abPublic because pOut already holds the encrypted copy.
    const int nSealed = TPKI::PublicSeal(m_abPublic.data(), nPublic, reinterpret_cast<uint8_t*>(pDigest),
                                         *pnDigestLength, m_dwPKIType, m_abKeyData.data(), 7, true);
    *pnDigestLength = std::max(nSealed, 0);
  }
  return TRUE;
}

// Decrypts the key inside the caller's buffer with the own private key, so a key pair must be in
// place first. Null data drops the current session key; a failed decryption leaves the earlier one
// in force.
BOOL CSkepSecurity::ExchangeSessionKey(BYTE* pData, int nLength) {
  if (pData == nullptr) {
    m_bSessionKey = 0;
    m_sessionKey.get().fill(0);
    return TRUE;
  }
  const int nKey = PrivateDecrypt(pData, nLength, kSessionKeySize);
  // At least one byte of the key buffer stays zero, so the stored key always ends where strlen in
  // SetSecurity can find it.
  if (nKey < 1 || nKey > kSessionKeySize - 1) return FALSE;
  auto& key = m_sessionKey.get();
  key.fill(0);
  std::memcpy(key.data(), pData, static_cast<std::size_t>(nKey));
  platform::secureWipe(pData, static_cast<std::size_t>(nKey));
  m_session.SetAlgorithm(m_cSessionCipher);
  m_session.SetKey(key.data(), nKey);
  m_bSessionKey = 1;
  return TRUE;
}

// Reads a 4-byte mark, four little-endian numbers (type, key bits, public size, private size),
// then the public and private keys. Members are not touched until the whole layout has been
// accepted, so a malformed file leaves an existing pair usable.
BOOL CSkepSecurity::ParseKeyFile(const BYTE* pData, int nLength) {
  if (pData == nullptr || nLength < kKeyFileHead) return FALSE;
  platform::ByteReader reader(std::span<const uint8_t>(pData, static_cast<std::size_t>(nLength)));
  const auto magic = reader.take(4);
  const DWORD dwType = reader.u32le();
  const DWORD dwBits = reader.u32le();
  const DWORD dwPublic = reader.u32le();
  const DWORD dwPrivate = reader.u32le();
  if (!reader.ok() || magic.size() != 4 || std::memcmp(magic.data(), kMagic, 4) != 0) return FALSE;
  // Bounding both sizes first keeps the sum in the next check from wrapping around, and keeps the
  // later copies inside the member buffers.
  if (dwPublic < 1 || dwPublic > kPublicSize || dwPrivate < 1 || dwPrivate > kPrivateSize) return FALSE;
  if (static_cast<std::size_t>(nLength) != kKeyFileHead + dwPublic + dwPrivate) return FALSE;
  // A well-formed file made for another key type or size is refused, since other methods derive
  // buffer sizes from the current settings.
  if (dwType != m_dwPKIType || dwBits != static_cast<DWORD>(TPKI::KeyBitsFor(m_dwPKIType, m_cKeySize))) return FALSE;
  if (dwPublic != static_cast<DWORD>(TPKI::KeyBufferSize(m_dwPKIType, m_cKeySize, 1)) ||
      dwPrivate != static_cast<DWORD>(TPKI::KeyBufferSize(m_dwPKIType, m_cKeySize, 0)))
    return FALSE;
  const auto pub = reader.take(dwPublic);
  const auto priv = reader.take(dwPrivate);
  if (!reader.ok()) return FALSE;
  m_abPublic.fill(0);
  m_private.get().fill(0);
  std::memcpy(m_abPublic.data(), pub.data(), pub.size());
  std::memcpy(m_private.get().data(), priv.data(), priv.size());
  // By now the new bytes have replaced the old ones, so if the two halves do not match the flag
  // drops to 0 and no pair is usable.
  m_bKeyPair = TPKI::CheckKeyPair(m_dwPKIType, m_abPublic.data(), m_private.get().data()) ? 1 : 0;
  return m_bKeyPair;
}

BOOL CSkepSecurity::LoadKeyFile(LPCSTR lpszPath) {
  int nSize = 0;
  BYTE* pData = LoadFile(lpszPath, &nSize);
  if (pData == nullptr) return FALSE;
  const BOOL bOk = ParseKeyFile(pData, nSize);
  // The buffer contains the private key, so it is wiped before it is released, whether or not
  // parsing succeeded.
  platform::secureWipe(pData, static_cast<std::size_t>(nSize));
  FreeFileBuffer(pData);
  return bOk;
}

// Writes the layout that ParseKeyFile reads, so a change to either must be made in both.
BOOL CSkepSecurity::SaveKeyFile(LPCSTR lpszPath) {
  if (!m_bKeyPair || lpszPath == nullptr) return FALSE;
  const int nPublic = TPKI::KeyBufferSize(m_dwPKIType, m_cKeySize, 1);
  const int nPrivate = TPKI::KeyBufferSize(m_dwPKIType, m_cKeySize, 0);
  if (nPublic < 1 || nPublic > kPublicSize || nPrivate < 1 || nPrivate > kPrivateSize) return FALSE;
  platform::Secret<std::vector<BYTE>> file(static_cast<std::size_t>(kKeyFileHead + nPublic + nPrivate));
  BYTE* p = file.data();
  std::memcpy(p, kMagic, 4);
  PutLe32(p + 4, m_dwPKIType);
  PutLe32(p + 8, static_cast<DWORD>(TPKI::KeyBitsFor(m_dwPKIType, m_cKeySize)));
  PutLe32(p + 12, static_cast<DWORD>(nPublic));
  PutLe32(p + 16, static_cast<DWORD>(nPrivate));
  std::memcpy(p + kKeyFileHead, m_abPublic.data(), static_cast<std::size_t>(nPublic));
  std::memcpy(p + kKeyFileHead + nPublic, m_private.get().data(), static_cast<std::size_t>(nPrivate));
  // Mode 0600 gives read and write access to the file's owner alone.
  return clibReplaceFile(lpszPath, p,
                         kKeyFileHead + static_cast<std::size_t>(nPublic) + static_cast<std::size_t>(nPrivate), 0600);
}

BOOL CSkepSecurity::GenerateKeyPair() {
  m_bKeyPair = 0;
  // The pair check decides, whatever the generator reports.
  TPKI::GenerateKeyPair(m_abPublic.data(), m_private.get().data(), m_dwPKIType, m_cKeySize, 0, 0);
  m_bKeyPair = TPKI::CheckKeyPair(m_dwPKIType, m_abPublic.data(), m_private.get().data()) ? 1 : 0;
  return m_bKeyPair;
}

// Copies kPublicSize and kPrivateSize bytes whatever the current key size, so both sources must be
// that large. If either pointer is null, the stored pair is cleared and the call still succeeds.
BOOL CSkepSecurity::SetKeyPair(const BYTE* pPublic, const BYTE* pPrivate) {
  if (pPublic == nullptr || pPrivate == nullptr) {
    m_bKeyPair = 0;
    m_abPublic.fill(0);
    m_private.get().fill(0);
    return TRUE;
  }
  std::memcpy(m_abPublic.data(), pPublic, kPublicSize);
  std::memcpy(m_private.get().data(), pPrivate, kPrivateSize);
  m_bKeyPair = 1;
  return TRUE;
}

// Encrypts with the key from SetKeyData, and returns -1 when none is set.
int CSkepSecurity::PublicEncrypt(BYTE* pData, int nLength, int nCapacity) {
  if (!m_bKeyData) return -1;
  return TPKI::PublicEncrypt(m_dwPKIType, pData, nLength, nCapacity, m_abKeyData.data());
}

int CSkepSecurity::PrivateDecrypt(BYTE* pData, int nLength, int nCapacity) {
  if (!m_bKeyPair) return -1;
  return TPKI::PrivateDecrypt(m_dwPKIType, pData, nLength, nCapacity, m_private.get().data());
}

// Uses the own public key instead of the SetKeyData one, so PrivateDecrypt of this same object can
// open the result.
int CSkepSecurity::OwnPublicEncrypt(BYTE* pData, int nLength, int nCapacity) {
  if (!m_bKeyPair) return -1;
  return TPKI::PublicEncrypt(m_dwPKIType, pData, nLength, nCapacity, m_abPublic.data());
}

bool CSkepSecurity::Digest(const BYTE* pData, int nLength, BYTE* pOut) {
  return m_pHash && m_pHash->Update(pData, static_cast<unsigned>(nLength)) && m_pHash->Final(pOut);
}

// Works in place and returns the new length or -1. With m_bHashAppend a digest of the clear text
// is added before encryption; with m_bHashCheck another one, over the cipher text, is added after
// it. With 16-byte digests, a 100-byte body becomes 116, and if the cipher makes that 120, the
// result is 136 bytes. Once encryption has started, a failure can leave pData altered.
int CSkepSecurity::AppendHash(BYTE* pData, int nLength, int nCapacity) {
  if (!m_bSessionKey || pData == nullptr || nLength < 0) return -1;
  const int nDigest = DigestSize();
  if (m_bHashAppend) {
    if (nDigest <= 0 || nCapacity < nLength + nDigest || !Digest(pData, nLength, pData + nLength)) return -1;
    nLength += nDigest;
  }
  const int nCipher = m_session.EncryptData(pData, nLength, nullptr, nCapacity);
  if (nCipher <= 0) return -1;
  if (!m_bHashCheck) return nCipher;
  if (nDigest <= 0 || nCapacity < nCipher + nDigest || !Digest(pData, nCipher, pData + nCipher)) return -1;
  return nCipher + nDigest;
}

// Undoes AppendHash from the outside in, so both ends need the same two hash options. The example
// runs back from 136 to 120, then 116 after decryption, then 100. The outer digest is compared
// before anything is decrypted.
int CSkepSecurity::CheckHash(BYTE* pData, int nLength, int nCapacity) {
  if (!m_bSessionKey || pData == nullptr || nLength < 0 || nLength > nCapacity) return -1;
  const int nDigest = DigestSize();
  BYTE abDigest[64];
  if (m_bHashCheck) {
    if (nDigest <= 0 || nDigest > static_cast<int>(sizeof(abDigest)) || nLength < nDigest) return -1;
    nLength -= nDigest;
    if (!Digest(pData, nLength, abDigest) ||
        std::memcmp(abDigest, pData + nLength, static_cast<std::size_t>(nDigest)) != 0)
      return -1;
  }
  const int nClear = m_session.DecryptData(pData, nLength, nullptr, nCapacity);
  if (nClear < 0) return -1;
  if (!m_bHashAppend) return nClear;
  // The decrypted length is tested against the digest size so that nBody cannot go negative.
  if (nDigest <= 0 || nDigest > static_cast<int>(sizeof(abDigest)) || nClear < nDigest) return -1;
  const int nBody = nClear - nDigest;
  if (!Digest(pData, nBody, abDigest) || std::memcmp(abDigest, pData + nBody, static_cast<std::size_t>(nDigest)) != 0)
    return -1;
  return nBody;
}

BOOL CSkepSecurity::BlowfishEncrypt(BYTE* pData, int nLength) { return m_blowfish.EncryptBuffer(pData, nLength); }

BOOL CSkepSecurity::BlowfishDecrypt(BYTE* pData, int nLength) { return m_blowfish.DecryptBuffer(pData, nLength); }

BOOL CSkepSecurity::SessionEncrypt(BYTE* pData, int nLength) {
  // The key set in the constructor does not count here: m_bDesKeyed is set by SetSessionCipherKey.
  // Lengths must be multiples of 48, so 96 passes and 100 is refused.
  if (!m_bDesKeyed || nLength % kDesUnit != 0) return FALSE;
  return m_des.Encrypt(pData, nLength);
}

BOOL CSkepSecurity::SessionDecrypt(BYTE* pData, int nLength) {
  if (!m_bDesKeyed || nLength % kDesUnit != 0) return FALSE;
  return m_des.Decrypt(pData, nLength);
}

// *pcCipher is both input and output: the caller names a cipher and reads back the one used. That
// value and *pcCompress must reach UnpackBody. The body is rewritten in place, so after FALSE its
// content may have changed.
BOOL CSkepSecurity::PackBody(BYTE* pBody, int nLength, int nCapacity, WORD wFlags, LONG nCompressMode, LONG nThreshold,
                             BYTE* pcCompress, BYTE* pcCipher, int* pnOutLength) {
  if (pBody == nullptr || nLength < 0 || nCapacity < nLength || nCapacity > kMaxBody || pcCompress == nullptr ||
      pcCipher == nullptr || pnOutLength == nullptr)
    return FALSE;
  // Mode 0 turns compression off, mode 1 compresses from nThreshold bytes upward, and other modes
  // always compress. The flag on the next line overrides all of them.
  bool bZlib = nCompressMode == 0 ? false : nCompressMode == 1 ? nLength >= nThreshold : true;
  if (wFlags & kFlagCompress) bZlib = true;
  if (wFlags & kFlagPlain) *pcCipher = SKEP_CIPHER_NONE;
  *pcCompress = SKEP_COMPRESS_NONE;
  *pnOutLength = nLength;
  if (bZlib) {
    Scratch scratch(nCapacity);
    uLongf nPacked = static_cast<uLongf>(nCapacity);
    // Data that does not compress grows slightly, and a result larger than nCapacity fails the
    // call instead of falling back to the uncompressed body.
    if (compress(scratch.data(), &nPacked, pBody, static_cast<uLong>(nLength)) != Z_OK) return FALSE;
    std::memcpy(pBody, scratch.data(), nPacked);
    *pnOutLength = static_cast<int>(nPacked);
    *pcCompress = SKEP_COMPRESS_ZLIB;
  }
  int n = *pnOutLength;
  switch (*pcCipher) {
  case SKEP_CIPHER_NONE: return TRUE;
  case SKEP_CIPHER_SESSION: {
    const int nOut = AppendHash(pBody, n, nCapacity);
    if (nOut < 0) return FALSE;
    *pnOutLength = nOut;
    return TRUE;
  }
  case SKEP_CIPHER_BLOWFISH:
  case SKEP_CIPHER_DES: {
    const bool bBlowfish = *pcCipher == SKEP_CIPHER_BLOWFISH;
    // The ciphers need whole units, so 100 bytes become 104 for Blowfish and 144 for DES. The
    // original length is not recorded, and UnpackBody returns an uncompressed body at its rounded
    // length.
    const int nRounded = RoundUp(n, bBlowfish ? kBlowfishBlock : kDesUnit);
    if (nRounded > nCapacity) return FALSE;
    std::memset(pBody + n, 0, static_cast<std::size_t>(nRounded - n));  // no stale bytes on the wire
    if (!(bBlowfish ? BlowfishEncrypt(pBody, nRounded) : SessionEncrypt(pBody, nRounded))) return FALSE;
    *pnOutLength = nRounded;
    return TRUE;
  }
  default: return FALSE;
  }
}

// Decrypts, then decompresses. nCapacity must have room for the decompressed body as well, since
// the result goes back into pBody. *pnOutLength is meaningful only when the call returns TRUE.
BOOL CSkepSecurity::UnpackBody(BYTE* pBody, int nLength, int nCapacity, BYTE cCompress, BYTE cCipher,
                               int* pnOutLength) {
  if (pBody == nullptr || nLength < 0 || nCapacity < nLength || nCapacity > kMaxBody || pnOutLength == nullptr)
    return FALSE;
  *pnOutLength = nLength;
  switch (cCipher) {
  case SKEP_CIPHER_NONE: break;
  case SKEP_CIPHER_SESSION: {
    const int nOut = CheckHash(pBody, nLength, nCapacity);
    if (nOut < 0) return FALSE;
    *pnOutLength = nOut;
    break;
  }
  case SKEP_CIPHER_BLOWFISH:
    if (!BlowfishDecrypt(pBody, nLength)) return FALSE;
    break;
  case SKEP_CIPHER_DES:
    if (!SessionDecrypt(pBody, nLength)) return FALSE;
    break;
  default: return FALSE;
  }
  if (cCompress == SKEP_COMPRESS_NONE) return TRUE;
  if (cCompress != SKEP_COMPRESS_ZLIB) return FALSE;
  // zlib cannot expand a buffer onto itself, so the output goes to a scratch buffer of the same
  // capacity; a stream that expands beyond it is refused.
  Scratch scratch(nCapacity);
  uLongf nClear = static_cast<uLongf>(nCapacity);
  uLong nSource = static_cast<uLong>(*pnOutLength);
  // uncompress2 stops at the end of the stream, so cipher filler after it does no harm.
  if (uncompress2(scratch.data(), &nClear, pBody, &nSource) != Z_OK) return FALSE;
  // Copied back only after success, when nClear is at most nCapacity and so fits the body.
  std::memcpy(pBody, scratch.data(), nClear);
  *pnOutLength = static_cast<int>(nClear);
  return TRUE;
}
