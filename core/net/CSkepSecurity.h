#pragma once
// The packing and key half of a Skep peer: compression and encipherment of bodies (the one
// definition of Skep body packing), the digests that guard them, the peer's key pair and its
// key file, and the key exchange that hands the server our public key and installs the
// session key it sends back. Bytes added to round a body up to the cipher's block are zeros,
// so nothing stale reaches the wire. Private keys and the session key are wiped when they go.
// No lock of its own: the owner holds the peer mutex, or has not shared the peer yet.

#include "clib/CDesContext.h"
#include "clib/ClibTypes.h"
#include "crypto/CBlowfishContext.h"
#include "crypto/THashRender.h"
#include "crypto/TSessionRender.h"
#include "foundation/Secret.h"

#include <array>
#include <memory>

enum : BYTE {
  SKEP_COMPRESS_NONE = 0,
  SKEP_COMPRESS_ZLIB = 3,
};

enum : BYTE {
  SKEP_CIPHER_NONE = 0,
  SKEP_CIPHER_SESSION = 1,  // the session cipher with digests
  SKEP_CIPHER_BLOWFISH = 2,
  SKEP_CIPHER_DES = 3,
};

class CSkepSecurity {
 public:
  static constexpr int kPublicSize = 1024;
  static constexpr int kPrivateSize = 3072;
  static constexpr int kSessionKeySize = 256;
  static constexpr int kKeyFileHead = 20;
  // Bodies and their scratch buffers stay below this.
  static constexpr int kMaxBody = 64 << 20;

  CSkepSecurity();
  CSkepSecurity(const CSkepSecurity&) = delete;
  CSkepSecurity& operator=(const CSkepSecurity&) = delete;

  // With a key file path the pair is loaded from it, or made and saved there when it cannot.
  BOOL SetSecurity(DWORD dwPKIType, BYTE cKeySize, BYTE cSessionCipher, BYTE cOption, BYTE bHashAppend, BYTE bHashCheck,
                   BYTE cHashId, LPCSTR lpszKeyFile);
  void SetCipherKeyText(LPCSTR lpszText);
  void SetSessionCipherKey(LPCSTR lpszKey, int nMode);
  BOOL SetKeyData(const BYTE* pData, int nLength);
  const BYTE* GetKeyDigest() const { return m_abKeyDigest.data(); }
  const BYTE* GetPublicKeyBlob() const { return m_abPublic.data(); }
  BOOL BuildKeyExchange(BYTE* pOut, WORD* pwLength, char* pDigest, int* pnDigestLength);
  // Null clears the session key; else the bytes are deciphered in place with our private key.
  BOOL ExchangeSessionKey(BYTE* pData, int nLength);

  BOOL LoadKeyFile(LPCSTR lpszPath);
  // Written with mode 0600: the file holds the private key.
  BOOL SaveKeyFile(LPCSTR lpszPath);
  // The checks of LoadKeyFile on bytes already read.
  BOOL ParseKeyFile(const BYTE* pData, int nLength);
  BOOL GenerateKeyPair();
  BOOL SetKeyPair(const BYTE* pPublic, const BYTE* pPrivate);

  int PublicEncrypt(BYTE* pData, int nLength, int nCapacity);
  int PrivateDecrypt(BYTE* pData, int nLength, int nCapacity);
  int OwnPublicEncrypt(BYTE* pData, int nLength, int nCapacity);
  int AppendHash(BYTE* pData, int nLength, int nCapacity);
  int CheckHash(BYTE* pData, int nLength, int nCapacity);
  BOOL BlowfishEncrypt(BYTE* pData, int nLength);
  BOOL BlowfishDecrypt(BYTE* pData, int nLength);
  BOOL SessionEncrypt(BYTE* pData, int nLength);
  BOOL SessionDecrypt(BYTE* pData, int nLength);

  BOOL PackBody(BYTE* pBody, int nLength, int nCapacity, WORD wFlags, LONG nCompressMode, LONG nThreshold,
                BYTE* pcCompress, BYTE* pcCipher, int* pnOutLength);
  BOOL UnpackBody(BYTE* pBody, int nLength, int nCapacity, BYTE cCompress, BYTE cCipher, int* pnOutLength);

  DWORD GetPKIType() const { return m_dwPKIType; }
  BYTE GetKeySizeCode() const { return m_cKeySize; }
  BYTE GetSessionCipherId() const { return m_cSessionCipher; }
  BYTE GetSecurityOption() const { return m_cOption; }
  BYTE GetHashAppend() const { return m_bHashAppend; }
  BYTE GetHashCheck() const { return m_bHashCheck; }
  BYTE GetHashAlgorithm() const { return m_cHashId; }
  BOOL HasKeyPair() const { return m_bKeyPair; }
  BOOL HasSessionKey() const { return m_bSessionKey; }
  LPCSTR GetSessionKey() const { return m_sessionKey.get().data(); }

 private:
  int DigestSize() const { return m_pHash ? m_pHash->DigestSize() : 0; }
  bool Digest(const BYTE* pData, int nLength, BYTE* pOut);

  DWORD m_dwPKIType = 0;
  BYTE m_cKeySize = 2;
  BYTE m_cSessionCipher = 0;
  BYTE m_cOption = 3;
  BYTE m_bHashAppend = 1;
  BYTE m_bHashCheck = 0;
  BYTE m_cHashId = 0;
  BYTE m_bKeyPair = 0;
  std::array<BYTE, kPublicSize> m_abPublic{};
  platform::Secret<std::array<BYTE, kPrivateSize>> m_private;
  CBlowfishContext m_blowfish;
  CDesContext m_des{3};
  BYTE m_bDesKeyed = 0;
  std::unique_ptr<THashRender> m_pHash;
  BYTE m_bKeyData = 0;
  std::array<BYTE, kPublicSize> m_abKeyData{};
  std::array<BYTE, 16> m_abKeyDigest{};
  BYTE m_bSessionKey = 0;
  platform::Secret<std::array<char, kSessionKeySize>> m_sessionKey;
  TSessionRender m_session;
};
