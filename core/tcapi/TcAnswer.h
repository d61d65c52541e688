#pragma once
// Bounded reading of an unpacked TC answer: the 16-byte answer header followed by the body
// the peer unpacked in place. Every field, length and offset the server sends is checked
// against the body before it is used: a field or a block past the body is a malformed answer
// (10014) and an IX length outside 1-65,535 or past the body an illegal buffer length
// (10010); nothing is read past the bytes received. The readers only decode; the job decides
// what the values mean for its client.

#include "clib/ClibTypes.h"
#include "foundation/Bytes.h"

#include <span>
#include <string>

class CPolymer;

// The error type of a failure the client finds in what it received, as against one the
// server reports.
inline constexpr DWORD kTcLocalError = 7;

// An error as a job completes with it.
struct TC_ANSWER_ERROR {
  DWORD dwType = 0;
  DWORD dwCode = 0;
  std::string strText;
};

class TcAnswer {
 public:
  static constexpr DWORD kHeaderSize = 16;
  static constexpr WORD kErrorNotice = 4200;
  static constexpr DWORD kMalformed = 10014;
  static constexpr const char* kMalformedText = "数据包格式错(长度)。";

  // The bytes received; the body is what the header's length promises, cut to what came.
  explicit TcAnswer(std::span<const BYTE> bytes);

  bool HasHeader() const { return m_bytes.size() >= kHeaderSize; }
  WORD GetCode() const;
  DWORD GetTransId() const;
  // The answer as far as its body goes (header included), for reads at answer offsets.
  const platform::ByteReader& Reader() const { return m_reader; }
  DWORD GetEnd() const { return static_cast<DWORD>(m_reader.size()); }

  // Whether the answer may be decoded as the answer to wRequestCode: false with the error
  // the job completes with (10012 for an unknown code; type 4 with the server's code and
  // text for an error notice, whose protocol flags go to *pdwFlags).
  bool Check(WORD wRequestCode, TC_ANSWER_ERROR* pError, DWORD* pdwFlags) const;

  // Sets the malformed-answer error and answers false, for the decoders' one-line returns.
  static bool Malformed(TC_ANSWER_ERROR* pError);

 private:
  std::span<const BYTE> m_bytes;
  platform::ByteReader m_reader;
};

// The IX answer of a client check, simple call or function call.
enum class TcCallAnswerKind { kClientCheck, kSimpleCall, kFunctionCall };

struct TC_CALL_ANSWER {
  bool bHasServerValue = false;
  DWORD dwServerValue = 0;
  DWORD dwProtocolFlags = 0;  // client check
  DWORD dwServerStartup = 0;  // client check
  LONG nReturnCode = 0;
  std::span<const BYTE> ix;  // the IX text as sent (its NUL included when sent)
};

// Reads the block and the fixed fields; false with 10014 or 10010 when the answer is short
// or lies about a length, and with type 5 for a negative return code.
bool TcReadCallAnswer(const TcAnswer& answer, TcCallAnswerKind eKind, TC_CALL_ANSWER* pOut, TC_ANSWER_ERROR* pError);

// A 3014 piece: digest, total, offset and the piece itself inside the body.
struct TC_DICT_PIECE {
  BYTE abDigest[16] = {};
  DWORD dwTotal = 0;
  DWORD dwOffset = 0;
  std::span<const BYTE> piece;
};
bool TcReadDictPiece(const TcAnswer& answer, TC_DICT_PIECE* pOut, TC_ANSWER_ERROR* pError);

// The extension data whose length sits at dwLengthAt and data at dwDataAt, opened over a
// copy the caller keeps (the container needs a writable buffer). 10014 when it runs past the
// body, 10019 when it is no container.
bool TcOpenAnswerExtension(const TcAnswer& answer, DWORD dwLengthAt, DWORD dwDataAt, std::string* pStore,
                           CPolymer* pPoly, TC_ANSWER_ERROR* pError);

// The server's key block of 3005 (length at 16, data at 18).
bool TcReadKeyBlock(const TcAnswer& answer, std::span<const BYTE>* pBlock, TC_ANSWER_ERROR* pError);

// The address a 3004 answer says the server saw: 16 bytes at 20 when the length at 14 is
// above 21, an IPv4 address at 16 when it is 4. False without one; 10014 when it lies past
// the body.
bool TcReadSeenAddress(const TcAnswer& answer, BYTE (&abAddress)[16], bool* pbFound, TC_ANSWER_ERROR* pError);

// A raw answer: the value at 16 and the data (length at 20, data at 24).
bool TcReadRawAnswer(const TcAnswer& answer, DWORD* pdwValue, std::span<const BYTE>* pData, TC_ANSWER_ERROR* pError);
