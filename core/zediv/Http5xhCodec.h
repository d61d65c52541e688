#pragma once
// The wire form of the 5XH trading gateway: every request is an HTTP/1.1 POST whose content
// starts with a 20-byte head (00 01 00 01, 0, request id, session id, separator, 0), and every
// answer's content starts with a head of the same size (byte 0: 0 for a binary answer, byte 3:
// 1 when the rest is enciphered with the session cipher, bytes 9-16: the session id the
// gateway assigns) followed by a text: a status character and a code, each followed by the
// separator, then the answer's own part.
//
// Shared by the client, its jobs and the loopback gateway, so neither side can drift. The
// readers are pure: they take the answer's content (the HTTP body) and never read outside it;
// texts stop at their first zero byte as the gateway's C texts do. Error texts are kept
// literally (a '%' in them is not a format). Texts are code page 936.

#include "clib/ClibTypes.h"
#include "foundation/Secret.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor::zediv {

struct Http5xhHead {
  BYTE bKind = 0;  // byte 0
  BYTE bCiphered = 0;  // byte 3
  DWORD dwRequestId = 0;
  UINT64 u64SessionId = 0;
  BYTE bSeparator = 0;
};

// The balance answer as the connect attempt takes it.
struct Http5xhBalance {
  bool bSuccess = true;
  int nErrType = 0;
  int nErrCode = 0;
  std::string strText;
  UINT nLoadNow = 0;
  UINT nLoadMax = 100;
  int nExtraDelay = 100;
};

// A heartbeat answer: alive, or the code and word of the KeepAlive notice.
struct Http5xhHeartbeat {
  bool bAlive = false;
  int nCode = 0;
  std::string strWord;
};

// Outcome of a touch, shake or function answer: type 0 on success, else the job's triple.
struct Http5xhResult {
  int nErrType = 0;
  int nErrCode = 0;
  std::string strText;
  bool Ok() const { return nErrType == 0; }
};

struct Http5xhTouch : Http5xhResult {
  int nKeySize = 0;  // "type"
  int nPKIType = 0;  // "spki"
  std::string strKey;  // "pkey", URL-encoded Base64 of the gateway's public key
};

struct Http5xhShake : Http5xhResult {
  platform::Secret<std::string> key;  // URL-encoded Base64 of the enciphered session key
};

struct Http5xhFunction : Http5xhResult {
  UINT64 u64SessionId = 0;
  std::vector<BYTE> body;  // the function's answer on success
};

class Http5xhCodec {
 public:
  static constexpr int kHeadSize = 20;
  static constexpr int kMaxKeyAnswer = 4096;
  static constexpr int kMaxWord = 4095;
  static constexpr int kMaxErrorText = 1023;
  static constexpr int kCodeUnpack = 10013;
  static constexpr int kCodeFormat = 10014;
  static constexpr BYTE kDefaultSeparator = '|';
  // Deciphers bytes in place with the session cipher; false when it refuses.
  using Decipher = std::function<bool(BYTE* pData, int nLength)>;

  static void WriteHead(BYTE* pHead, DWORD dwRequestId, UINT64 u64SessionId, BYTE bSeparator);
  // Answers write byte 0 and byte 3 as given (the loopback gateway's side).
  static void WriteAnswerHead(BYTE* pHead, BYTE bKind, BYTE bCiphered, DWORD dwRequestId, UINT64 u64SessionId);
  static bool ReadHead(std::span<const uint8_t> content, Http5xhHead& out);

  // The POST head for a host text (an IPv6 text goes between brackets); empty when the head
  // with nReserve more bytes would not fit in nRoom.
  static std::string FormatHttpHead(const std::string& path, const std::string& host, int nPort, bool bKeepAlive,
                                    int nContentLength, int nRoom, int nReserve);
  // The HTTP body of a frame, bounded by the frame; empty when the head is incomplete.
  static std::span<const uint8_t> ContentOf(std::span<const uint8_t> frame);
  // The answer text: from byte 20 up to the first zero byte.
  static std::string_view TextOf(std::span<const uint8_t> content);

  // The balance answer read in full (SSLBalance on), for the client's separator.
  static Http5xhBalance ReadBalance(std::span<const uint8_t> content, BYTE bSeparator);
  static Http5xhHeartbeat ReadHeartbeat(std::span<const uint8_t> content);
  static Http5xhTouch ReadTouch(std::span<const uint8_t> content);
  static Http5xhShake ReadShake(std::span<const uint8_t> content, BYTE bSeparator);
  // An enciphered answer is deciphered by the caller's cipher; one that does not decipher
  // fails with 7/10013.
  static Http5xhFunction ReadFunction(std::span<const uint8_t> content, BYTE bSeparator, const Decipher& decipher);

  // The touch answer's key=value list after "I|code|", split at '&' (the gateway's side too).
  static void ReadTouchFields(std::string_view rest, Http5xhTouch& out);
};

}  // namespace qor::zediv
