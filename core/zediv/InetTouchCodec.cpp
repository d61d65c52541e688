/*
 * Turns the bytes of the touch and key-exchange answers into values and lays out the touch
 * request. Both answer readers walk the body with a Cursor, whose reads report failure instead of
 * passing the end, and copy what they keep, so results outlive the receive buffer. A touch answer
 * is a fixed head followed by one length-prefixed block, which is parsed as security values only
 * from encrypt level 2 up. The hint text found there is kept raw, in the form ParseAddressHint
 * splits into host and port. Multi-byte numbers that Cursor reads or the request carries are
 * little-endian.
 */
#include "zediv/InetTouchCodec.h"

#include "clib/ClibSecureRandom.h"
#include "foundation/Bytes.h"
#include "net/CSkepKeyStore.h"
#include "zediv/CTAIdentity.h"

#include <algorithm>
#include <cstring>

namespace qor::zediv::inettouch {

namespace {

constexpr size_t kMaxHintText = 259;
constexpr size_t kMaxHintHost = 255;

// A cursor over a byte range: every read checks the bytes left.
class Cursor {
 public:
  explicit Cursor(std::span<const BYTE> bytes) : m_bytes(bytes) {}
  bool Byte(BYTE& out) {
    if (m_at >= m_bytes.size()) return false;
    out = m_bytes[m_at++];
    return true;
  }
  bool Word(WORD& out) {
    if (Left() < 2) return false;
    out = static_cast<WORD>(m_bytes[m_at] | (m_bytes[m_at + 1] << 8));
    m_at += 2;
    return true;
  }
  // A 16-bit length and that many bytes.
  bool Block(std::span<const BYTE>& out) {
    // Word has already moved past the length when the size check fails, so the start is kept and
    // restored: a failed Block leaves the cursor where it was.
    const size_t nStart = m_at;
    WORD wLength = 0;
    if (!Word(wLength) || Left() < wLength) {
      m_at = nStart;
      return false;
    }
    out = m_bytes.subspan(m_at, wLength);
    m_at += wLength;
    return true;
  }
  // Up to a NUL, which must be there.
  bool Text(std::string& out) {
    const auto* pBegin = m_bytes.data() + m_at;
    const auto* pEnd = m_bytes.data() + m_bytes.size();
    const auto* pNul = std::find(pBegin, pEnd, BYTE{0});
    if (pNul == pEnd) return false;
    out.assign(reinterpret_cast<const char*>(pBegin), static_cast<size_t>(pNul - pBegin));
    m_at += static_cast<size_t>(pNul - pBegin) + 1;
    return true;
  }
  size_t Left() const { return m_bytes.size() - m_at; }

 private:
  std::span<const BYTE> m_bytes;
  size_t m_at = 0;
};

// The seven bytes and both blocks are required, the hint after them is optional. On failure s may
// already hold some of the bytes, so the caller must go by the result.
bool ReadSecurity(std::span<const BYTE> block, TouchSecurity& s) {
  Cursor c(block);
  std::span<const BYTE> key;
  std::span<const BYTE> sign;
  if (!c.Byte(s.bPKIType) || !c.Byte(s.bKeySizeCode) || !c.Byte(s.bCipherId) || !c.Byte(s.bFourth) ||
      !c.Byte(s.bHashAppend) || !c.Byte(s.bHashCheck) || !c.Byte(s.bHashId) || !c.Block(key) || !c.Block(sign))
    return false;
  s.keyBlock.assign(key.begin(), key.end());
  s.signature.assign(sign.begin(), sign.end());
  if (c.Left() >= 1) {
    BYTE bKind = 0;
    std::string text;
    // A text without its NUL leaves bHint false, yet the block still counts as read.
    if (c.Byte(bKind) && c.Text(text)) {
      s.bHint = true;
      s.bHintKind = bKind;
      s.strHintText = text.substr(0, kMaxHintText);
      // The result can be ignored because Word leaves its output alone when fewer than two bytes
      // remain, so wPort stays 0.
      c.Word(s.wPort);
    }
  }
  return true;
}

// Writes no terminator: the field must be zeroed beforehand. A 16-byte field takes at most 15
// characters, so its last byte stays zero.
void CopyCut(BYTE* pField, size_t nField, const char* pText) {
  const size_t n = strnlen(pText, nField - 1);
  std::memcpy(pField, pText, n);
}

}  // namespace

std::span<const BYTE> TouchSecurity::UsableKeyData() const {
  // An oversized block is refused whole, not cut. The span points into keyBlock and is valid only
  // while that is unchanged.
  if (keyBlock.empty() || keyBlock.size() > kMaxKeyData) return {};
  return keyBlock;
}

TouchAnswer ReadTouchAnswer(std::span<const BYTE> body, BYTE bEncryptLv) {
  TouchAnswer a;
  if (body.size() < kTouchHead) {
    a.nError = kCodeBadPacket;
    return a;
  }
  const platform::ByteReader r(body);
  // Bytes 36 to 39, the last four of the head, are set even when the block after them turns out
  // bad.
  a.dwServerNow = r.at<uint32_t>(36);
  Cursor rest(body.subspan(kTouchHead));
  std::span<const BYTE> block;
  const bool bPresent = rest.Block(block);
  if (bEncryptLv >= 2) {
    if (!bPresent || !ReadSecurity(block, a.security)) {
      a.nError = kCodeBadPacket;
      return a;
    }
    a.bSecurity = true;
  }
  std::memcpy(a.abAddress, body.data(), sizeof(a.abAddress));
  a.wPort = a.bSecurity ? a.security.wPort : 0;
  a.bAddressTaken = true;
  // Below level 2 a missing block is still an error, but the address from the head has been taken
  // by then, so callers can see both.
  if (!bPresent) a.nError = kCodeBadPacket;
  return a;
}

std::optional<AddressHint> ParseAddressHint(const std::string& strText) {
  const std::string text = strText.substr(0, kMaxHintText);
  // A comma wins so that a host may contain colons: "::1,9000" gives "::1" and 9000, while "::1"
  // alone has two colons and gives nothing.
  const char cSeparator = text.find(',') != std::string::npos ? ',' : ':';
  const size_t nAt = text.find(cSeparator);
  if (nAt == std::string::npos || text.find(cSeparator, nAt + 1) != std::string::npos) return std::nullopt;
  AddressHint hint;
  hint.strHost = text.substr(0, std::min(nAt, kMaxHintHost));
  unsigned long nPort = 0;
  // Reading stops at the first non-digit, and no digits give 0. Only the low 16 bits are kept, so
  // 70000 becomes 4464.
  for (size_t i = nAt + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    nPort = (nPort * 10 + static_cast<unsigned long>(text[i] - '0')) & 0xFFFFFFFFul;
  }
  hint.wPort = static_cast<WORD>(nPort & 0xFFFF);
  return hint;
}

std::optional<std::vector<BYTE>> ReadKeyExchangeAnswer(std::span<const BYTE> body) {
  if (body.empty()) return std::nullopt;
  Cursor c(body.subspan(1));
  std::span<const BYTE> outer;
  if (!c.Block(outer)) return std::nullopt;
  Cursor inner(outer);
  std::span<const BYTE> key;
  if (!inner.Block(key)) return std::nullopt;
  return std::vector<BYTE>(key.begin(), key.end());
}

std::string MakeWeakKey() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  constexpr unsigned kCount = sizeof(kAlphabet) - 1;  // 62
  std::string key;
  // A round may drop some of its 32 bytes, so rounds repeat until 16 characters are there.
  while (key.size() < kWeakKeyLength) {
    unsigned char bytes[32];
    clibSecureRandom(bytes, sizeof(bytes));
    for (unsigned char b : bytes) {
      // 248 = 4 x 62: larger bytes are dropped so that every character is equally likely.
      if (b < 4 * kCount && key.size() < kWeakKeyLength) key.push_back(kAlphabet[b % kCount]);
    }
  }
  return key;
}

std::array<BYTE, kTouchRequestSize> BuildTouchRequest(const CTAIdentity& identity, const BYTE (&abLocal)[16],
                                                      const BYTE (&abMac)[6], const std::string& strWeakKey) {
  // Zeroed first, because CopyCut relies on it and an unused weak-key field must go out as zeros.
  std::array<BYTE, kTouchRequestSize> b{};
  auto put16 = [&b](size_t at, WORD v) {
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
  };
  CopyCut(&b[0], 16, identity.GetDevice());
  std::memcpy(&b[16], abLocal, 16);
  std::memcpy(&b[32], abMac, 6);
  CopyCut(&b[38], 16, identity.GetBuildName());
  put16(54, identity.GetClientType());
  const DWORD dwVer = identity.GetClientVer();
  for (size_t i = 0; i < 4; ++i) b[56 + i] = static_cast<BYTE>(dwVer >> (8 * i));
  put16(60, identity.GetEntryPointID());
  b[62] = identity.GetPersistentFlag();
  // The 17 bytes from 63 to 79 hold a 16-character key and its zero, ending just before the level
  // at 80.
  if (identity.GetWeakAlgoRirm()) CopyCut(&b[63], 17, strWeakKey.c_str());
  b[80] = identity.GetEncryptLv();
  b[81] = identity.GetIdealPKIType();
  return b;
}

bool CheckServerSignature(const CSkepKeyStore& store, bool bVerify, LPCSTR lpszOEMName, std::span<const BYTE> keyData,
                          std::span<const BYTE> signature) {
  if (!bVerify) return true;
  return store.VerifyServerSign(lpszOEMName, keyData.data(), static_cast<int>(keyData.size()), signature.data(),
                                static_cast<int>(signature.size())) != FALSE;
}

}  // namespace qor::zediv::inettouch
