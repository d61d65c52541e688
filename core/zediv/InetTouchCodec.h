#pragma once
// The wire side of the touch (9901) and key exchange (9902): the 82-byte touch request, the
// touch answer with its security block and address hint, the key-exchange answer, and the
// server-signature rule. Pure functions: every byte is read with bounds checks, so any
// answer gives a result or an error code, never a read outside it.

#include "clib/ClibTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CSkepKeyStore;

namespace qor::zediv {

class CTAIdentity;

namespace inettouch {

constexpr int kTouchCommand = 9901;
constexpr int kKeyExchangeCommand = 9902;
constexpr size_t kTouchRequestSize = 82;
constexpr size_t kTouchHead = 40;
constexpr size_t kMaxKeyData = 1024;
constexpr size_t kWeakKeyLength = 16;
constexpr int kCodeBadPacket = 10014;
constexpr int kCodeBadServer = 10015;

// The security values of a touch answer (read at EncryptLv 2 or more).
struct TouchSecurity {
  BYTE bPKIType = 0;
  BYTE bKeySizeCode = 0;
  BYTE bCipherId = 0;
  BYTE bFourth = 0;
  BYTE bHashAppend = 0;
  BYTE bHashCheck = 0;
  BYTE bHashId = 0;
  std::vector<BYTE> keyBlock;  // as sent; see UsableKeyData
  std::vector<BYTE> signature;
  bool bHint = false;  // kind and NUL-terminated text were both there
  BYTE bHintKind = 0;
  std::string strHintText;  // at most 259 characters
  WORD wPort = 0;  // of the server-seen address; 0 without a hint or port

  // The key data the peer keeps: 1 to 1,024 bytes, else none.
  std::span<const BYTE> UsableKeyData() const;
};

struct TouchAnswer {
  int nError = 0;  // 0 or kCodeBadPacket
  bool bAddressTaken = false;  // abAddress and wPort are the server-seen address
  BYTE abAddress[16] = {};
  WORD wPort = 0;
  DWORD dwServerNow = 0;
  bool bSecurity = false;  // security was read (EncryptLv 2 or more)
  TouchSecurity security;
};

// A body shorter than its 40-byte head fails with kCodeBadPacket and takes nothing.
TouchAnswer ReadTouchAnswer(std::span<const BYTE> body, BYTE bEncryptLv);

struct AddressHint {
  std::string strHost;  // at most 255 characters
  WORD wPort = 0;
};
// "host,port" or, without a comma, "host:port"; anything but exactly two parts gives nothing.
std::optional<AddressHint> ParseAddressHint(const std::string& strText);

// The session-key block of a key-exchange answer (format byte, outer block, inner block);
// nothing when a part is missing or runs past the body.
std::optional<std::vector<BYTE>> ReadKeyExchangeAnswer(std::span<const BYTE> body);

// Sixteen characters of 0-9, A-Z, a-z from the kernel's random source.
std::string MakeWeakKey();

// The touch request body. strWeakKey is used when the identity asks for it (16 characters).
std::array<BYTE, kTouchRequestSize> BuildTouchRequest(const CTAIdentity& identity, const BYTE (&abLocal)[16],
                                                      const BYTE (&abMac)[6], const std::string& strWeakKey);

// The server's key data against the root entry named like the client's OEM name. With
// checking on an empty signature fails, and so does a name without a root entry (unless the
// key store allows unsigned data). Off: always passes.
bool CheckServerSignature(const CSkepKeyStore& store, bool bVerify, LPCSTR lpszOEMName, std::span<const BYTE> keyData,
                          std::span<const BYTE> signature);

}  // namespace inettouch
}  // namespace qor::zediv
