/*
 * Writes the heads of requests and answers and turns the gateway's answers into result structures.
 * Each answer reader first checks size and head bytes, then takes the text behind the head and
 * either walks it with Scan or cuts it at its separators; ReadFunction also runs the caller's
 * cipher over the body before looking at it. Failures are returned as type, code and text in the
 * result, except for the heartbeat, which has only a code and a word. Nothing is kept between
 * calls.
 */
#include "zediv/Http5xhCodec.h"

#include "clib/ClibNumberText.h"
#include "foundation/Bytes.h"
#include "zediv/CTAFamily.h"
#include "zediv/JobErrors.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

// 协议数据错误。
constexpr char kTextProtocol[] = "\xd0\xad\xd2\xe9\xca\xfd\xbe\xdd\xb4\xed\xce\xf3\xa1\xa3";
// 数据包不支持
constexpr char kTextCiphered[] = "\xca\xfd\xbe\xdd\xb0\xfc\xb2\xbb\xd6\xa7\xb3\xd6";
// 数据包格式错。
constexpr char kTextFormat[] = "\xca\xfd\xbe\xdd\xb0\xfc\xb8\xf1\xca\xbd\xb4\xed\xa1\xa3";
// SSLBalance错误, SSLTouch错误
constexpr char kTextBalance[] = "SSLBalance\xb4\xed\xce\xf3";
constexpr char kTextTouch[] = "SSLTouch\xb4\xed\xce\xf3";
// 数据解包错误。
constexpr char kTextUnpack[] = "\xca\xfd\xbe\xdd\xbd\xe2\xb0\xfc\xb4\xed\xce\xf3\xa1\xa3";

// High bytes of code page 936 text match neither test, whether char is signed or not; std::isspace
// would be undefined for negative values.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a text the way the gateway's scan formats do ("%c", "%d", "%s" and literal
// characters), never past the end of the view.
class Scan {
 public:
  explicit Scan(std::string_view text) : m_text(text) {}

  bool Char(char* pc) {
    if (m_at >= m_text.size()) return false;
    *pc = m_text[m_at++];
    return true;
  }
  // A mismatch does not rewind: characters matched before it stay consumed, so a caller that wants
  // another try needs a new Scan.
  bool Literal(std::string_view literal) {
    for (const char c : literal) {
      if (m_at >= m_text.size() || m_text[m_at] != c) return false;
      ++m_at;
    }
    return true;
  }
  bool Int(int* pn) {
    SkipSpace();
    size_t at = m_at;
    bool bNegative = false;
    if (at < m_text.size() && (m_text[at] == '-' || m_text[at] == '+')) bNegative = m_text[at++] == '-';
    long long nValue = 0;
    const size_t nDigits = at;
    while (at < m_text.size() && m_text[at] >= '0' && m_text[at] <= '9') {
      // Capping at INT_MAX + 1 after every digit keeps the sum from overflowing however many
      // digits follow, and still lets -2147483648 come out exactly. "99999999999" ends as INT_MAX.
      nValue = std::min<long long>(nValue * 10 + (m_text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
      ++at;
    }
    // A sign without digits fails; *pn keeps the caller's value and m_at stays before the sign.
    if (at == nDigits) return false;
    m_at = at;
    *pn = static_cast<int>(std::clamp<long long>(bNegative ? -nValue : nValue, INT_MIN, INT_MAX));
    return true;
  }
  // Takes characters up to white space or nMax, whichever comes first; the rest stays unread.
  // *pWord is untouched when there is no word.
  bool Word(std::string* pWord, size_t nMax) {
    SkipSpace();
    const size_t nStart = m_at;
    while (m_at < m_text.size() && !IsSpace(m_text[m_at]) && m_at - nStart < nMax) ++m_at;
    if (m_at == nStart) return false;
    pWord->assign(m_text.substr(nStart, m_at - nStart));
    return true;
  }

 private:
  void SkipSpace() {
    while (m_at < m_text.size() && IsSpace(m_text[m_at])) ++m_at;
  }

  std::string_view m_text;
  size_t m_at = 0;
};

// "%c|%d|" with the separator: how many of the two values were read.
int ScanStatus(Scan& scan, char sep, char* pc, int* pnCode) {
  if (!scan.Char(pc)) return 0;
  // With a result of 1 the code still holds what the caller put there, so the caller's starting
  // value acts as the default.
  if (!scan.Literal({&sep, 1}) || !scan.Int(pnCode)) return 1;
  return 2;
}

std::string CStringOf(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t b : bytes) {
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

template <class T>
// NOLINTNEXTLINE(performance-unnecessary-value-param): callers move their text in
T FailWith(T result, int nType, int nCode, std::string text) {
  result.nErrType = nType;
  result.nErrCode = nCode;
  result.strText = std::move(text);
  return result;
}

// The checks every touch and shake answer passes first; false with the failure written.
bool CheckKeyAnswer(std::span<const uint8_t> content, Http5xhResult& out) {
  // The size test comes first because bytes 0 and 3 are read below without a further bounds check.
  if (content.size() < static_cast<size_t>(Http5xhCodec::kHeadSize) ||
      content.size() > static_cast<size_t>(Http5xhCodec::kMaxKeyAnswer)) {
    // out is the base part of a touch or shake result, so this sets the failure values and leaves
    // the derived fields at their defaults.
    out = FailWith(Http5xhResult{}, joberr::kTypeServer, Http5xhCodec::kCodeFormat, kTextFormat);
    return false;
  }
  if (content[0] != 0) {
    // A nonzero first byte means there is no head: the content is itself the error text, read from
    // byte 0.
    out = FailWith(Http5xhResult{}, joberr::kTypeServer, Http5xhCodec::kCodeFormat,
                   CStringOf(content).substr(0, Http5xhCodec::kMaxErrorText));
    return false;
  }
  if (content[3] == 1) {
    out = FailWith(Http5xhResult{}, joberr::kTypeServer, Http5xhCodec::kCodeFormat, kTextCiphered);
    return false;
  }
  return true;
}

}  // namespace

void Http5xhCodec::WriteHead(BYTE* pHead, DWORD dwRequestId, UINT64 u64SessionId, BYTE bSeparator) {
  // Clears all 20 bytes, so it has to run before bytes 1 and 17 are set.
  WriteAnswerHead(pHead, 0, 1, dwRequestId, u64SessionId);
  pHead[1] = 1;
  pHead[17] = bSeparator;
}

void Http5xhCodec::WriteAnswerHead(BYTE* pHead, BYTE bKind, BYTE bCiphered, DWORD dwRequestId, UINT64 u64SessionId) {
  std::memset(pHead, 0, kHeadSize);
  pHead[0] = bKind;
  pHead[3] = bCiphered;
  // Shifting puts the lowest byte first on any host: 0x01020304 is written as 04 03 02 01 in bytes
  // 5 to 8.
  for (int i = 0; i < 4; ++i) pHead[5 + i] = static_cast<BYTE>(dwRequestId >> (8 * i));
  for (int i = 0; i < 8; ++i) pHead[9 + i] = static_cast<BYTE>(u64SessionId >> (8 * i));
}

bool Http5xhCodec::ReadHead(std::span<const uint8_t> content, Http5xhHead& out) {
  out = Http5xhHead();
  const platform::ByteReader r(content);
  if (!r.fits(0, kHeadSize)) return false;
  out.bKind = r.at<uint8_t>(0);
  out.bCiphered = r.at<uint8_t>(3);
  out.dwRequestId = r.at<uint32_t>(5);
  out.u64SessionId = r.at<uint64_t>(9);
  out.bSeparator = r.at<uint8_t>(17);
  return true;
}

std::string Http5xhCodec::FormatHttpHead(const std::string& path, const std::string& host, int nPort, bool bKeepAlive,
                                         int nContentLength, int nRoom, int nReserve) {
  // The port is passed separately, so a colon in the host can only mean IPv6: "::1" with port 443
  // gives "HOST:[::1]:443".
  const bool bV6 = host.find(':') != std::string::npos;
  char head[2048];
  const int n = std::snprintf(head, sizeof(head),
                              "POST %s HTTP/1.1\r\nHOST:%s%s%s:%d\r\nConnection:%s\r\nContent-Length:%d\r\n\r\n",
                              path.c_str(), bV6 ? "[" : "", host.c_str(), bV6 ? "]" : "", nPort,
                              bKeepAlive ? "Keep-Alive" : "Close", nContentLength);
  // snprintf returns the length it needed, so a value of sizeof(head) or more means the text was
  // cut. With nRoom 200 and nReserve 50, a head of up to 150 bytes is accepted.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(head) || nReserve < 0 || n > nRoom - nReserve) return {};
  return std::string(head, static_cast<size_t>(n));
}

std::span<const uint8_t> Http5xhCodec::ContentOf(std::span<const uint8_t> frame) {
  int nHead = 0;
  int nContent = 0;
  if (!CTAFamily::ParseHttpHead(frame, &nHead, &nContent) || nContent <= 0) return {};
  const platform::ByteReader r(frame);
  const size_t nHave = frame.size() - static_cast<size_t>(nHead);
  // A frame received in part yields only what is there: with a 100-byte head, 500 bytes announced
  // and 300 bytes in the frame, the content is 200 bytes.
  return r.sub(static_cast<uint64_t>(nHead), std::min(nHave, static_cast<size_t>(nContent)));
}

std::string_view Http5xhCodec::TextOf(std::span<const uint8_t> content) {
  if (content.size() <= static_cast<size_t>(kHeadSize)) return {};
  const auto rest = content.subspan(kHeadSize);
  const auto itEnd = std::find(rest.begin(), rest.end(), uint8_t{0});
  // The view points into content and is valid only as long as those bytes are.
  return {reinterpret_cast<const char*>(rest.data()), static_cast<size_t>(itEnd - rest.begin())};
}

Http5xhBalance Http5xhCodec::ReadBalance(std::span<const uint8_t> content, BYTE bSeparator) {
  Http5xhBalance out;
  // The structure's defaults describe success, so the failure values are set first and replaced
  // only after the whole text has matched.
  out.bSuccess = false;
  out.nErrType = joberr::kTypeLocal;
  out.nErrCode = kCodeUnpack;
  if (!content.empty() && content[0] != 0) {
    out.strText = kTextProtocol;
  } else if (content.size() > 3 && content[3] == 1) {
    out.strText = kTextCiphered;
  } else if (content.size() <= static_cast<size_t>(kHeadSize) + 2) {
    out.strText = kTextFormat;
  } else {
    const char sep = static_cast<char>(bSeparator);
    Scan scan(TextOf(content));
    char c = 0;
    int nCode = -1;
    int nNow = 0;
    int nMax = 0;
    // With '|' as separator, "I|0|now=5&max=200" passes every step and gives a load of 5 out of
    // 200. Any other order or a missing part falls through to the balance error.
    if (ScanStatus(scan, sep, &c, &nCode) == 2 && scan.Literal({&sep, 1}) && scan.Literal("now=") && scan.Int(&nNow) &&
        scan.Literal("&max=") && scan.Int(&nMax) && c == 'I' && nCode == 0) {
      // A new structure clears the failure type and code set at the start.
      out = Http5xhBalance();
      out.strText = joberr::kTextServerOk;
      out.nLoadNow = static_cast<UINT>(nNow);
      out.nLoadMax = static_cast<UINT>(nMax);
      return out;
    }
    out.strText = kTextBalance;
  }
  return out;
}

Http5xhHeartbeat Http5xhCodec::ReadHeartbeat(std::span<const uint8_t> content) {
  Http5xhHeartbeat out;
  if (content.size() < static_cast<size_t>(kHeadSize) || content[0] != 0) {
    out.nCode = kCodeFormat;
    out.strWord = "Alive";
    return out;
  }
  Scan scan(TextOf(content));
  char c = 0;
  // Starts at 1 so that an answer without a readable code does not count as alive.
  out.nCode = 1;
  if (ScanStatus(scan, '|', &c, &out.nCode) == 2 && scan.Literal("|")) scan.Word(&out.strWord, kMaxWord);
  if (out.strWord.size() > static_cast<size_t>(kMaxErrorText)) out.strWord.resize(kMaxErrorText);
  out.bAlive = c == 'I' && out.nCode == 0;
  return out;
}

void Http5xhCodec::ReadTouchFields(std::string_view rest, Http5xhTouch& out) {
  for (size_t nAt = 0; nAt < rest.size();) {
    size_t nEnd = rest.find('&', nAt);
    if (nEnd == std::string_view::npos) nEnd = rest.size();
    // An overlong field is cut here, but the next one is still found from the uncut end.
    const std::string_view field = rest.substr(nAt, std::min<size_t>(nEnd - nAt, kMaxWord));
    // An empty field ends the list: in "type=1&&pkey=x" the key is not reached.
    if (field.empty()) break;
    // The known keys all have four letters, so '=' must be at index 4. "type=128&spki=1&pkey=AB"
    // hands "128", "1" and "AB" to the three fields; a repeated key overwrites the earlier value.
    if (field.size() > 4 && field[4] == '=') {
      const std::string_view key = field.substr(0, 4);
      const std::string value(field.substr(5));
      if (key == "type") {
        out.nKeySize = static_cast<int>(clibStrToLong(value.c_str()));
      } else if (key == "spki") {
        out.nPKIType = static_cast<int>(clibStrToLong(value.c_str()));
      } else if (key == "pkey") {
        out.strKey = value;
      }
    }
    nAt = nEnd + 1;
  }
}

Http5xhTouch Http5xhCodec::ReadTouch(std::span<const uint8_t> content) {
  Http5xhTouch out;
  if (!CheckKeyAnswer(content, out)) return out;
  if (content.size() <= static_cast<size_t>(kHeadSize) + 2)
    return FailWith(out, joberr::kTypeServer, kCodeFormat, kTextFormat);
  const std::string_view text = TextOf(content);
  // Skips the status character and one separator, whatever that is: "I|0|type=1" leaves
  // "0|type=1", of which the part before '|' is the code.
  const std::string_view fromCode = text.size() > 2 ? text.substr(2) : std::string_view();
  const std::string codeField(fromCode.substr(0, fromCode.find('|')));
  const int nCode = static_cast<int>(clibSafeAtol(codeField.c_str()));
  if (text.empty() || text[0] != 'I' || nCode != 0) return FailWith(out, joberr::kTypeServer, nCode, kTextTouch);
  // After 'I', the first '|', the code and the second '|'.
  const size_t nFirst = text.find('|');
  // npos is passed on as it is, since npos + 1 would wrap to 0 and search from the start again.
  const size_t nSecond = nFirst == std::string_view::npos ? nFirst : text.find('|', nFirst + 1);
  if (nSecond != std::string_view::npos) ReadTouchFields(text.substr(nSecond + 1), out);
  return out;
}

Http5xhShake Http5xhCodec::ReadShake(std::span<const uint8_t> content, BYTE bSeparator) {
  Http5xhShake out;
  if (!CheckKeyAnswer(content, out)) return out;
  const char sep = static_cast<char>(bSeparator);
  const std::string_view text = TextOf(content);
  Scan status(text);
  char c = 0;
  int nCode = 0;
  ScanStatus(status, sep, &c, &nCode);
  if (c == 'I' && nCode == 0) {
    std::string key;
    if (status.Literal({&sep, 1}) && status.Literal("Key=")) status.Word(&key, kMaxWord);
    out.key = key;
    // Wipes the local copy before its memory is released, so out.key has to be assigned first.
    platform::secureWipe(key.data(), key.size());
    return out;
  }
  std::string word;
  // status has already moved past the code, so the failure text is read from the start by a second
  // Scan.
  Scan again(text);
  // The word stops at white space: "E|205|busy now" gives code 205 and text "busy".
  if (ScanStatus(again, sep, &c, &nCode) == 2 && again.Literal({&sep, 1})) again.Word(&word, kMaxErrorText);
  return FailWith(std::move(out), joberr::kTypeServer, nCode, word);
}

Http5xhFunction Http5xhCodec::ReadFunction(std::span<const uint8_t> content, BYTE bSeparator,
                                           const Decipher& decipher) {
  Http5xhFunction out;
  if (content.size() <= static_cast<size_t>(kHeadSize) - 1)
    return FailWith(std::move(out), joberr::kTypeServer, kCodeFormat, kTextFormat);
  if (content[0] != 0) {
    return FailWith(std::move(out), joberr::kTypeServer, kCodeFormat, CStringOf(content).substr(0, kMaxErrorText));
  }
  Http5xhHead head;
  ReadHead(content, head);
  // The cipher works in place, so it gets a copy and the caller's content stays unchanged.
  std::vector<BYTE> data(content.begin() + kHeadSize, content.end());
  if (head.bCiphered == 1) {
    // An empty body needs no cipher; a body marked as enciphered fails when no cipher was given.
    if (!data.empty() && (!decipher || !decipher(data.data(), static_cast<int>(data.size())))) {
      // A refused decipherment may have left some plain bytes behind, so the buffer is wiped
      // before it is freed.
      platform::secureWipe(data.data(), data.size());
      return FailWith(std::move(out), joberr::kTypeLocal, kCodeUnpack, kTextUnpack);
    }
    // Deciphered data ends at its first zero byte, which also drops zero padding; an answer that
    // was not enciphered keeps its full length.
    data.resize(static_cast<size_t>(std::find(data.begin(), data.end(), BYTE{0}) - data.begin()));
  }
  // A leading '0' marks success. It stays in the body, and only this path hands on the session id.
  if (!data.empty() && data[0] == '0') {
    out.u64SessionId = head.u64SessionId;
    out.body = std::move(data);
    return out;
  }
  const std::string text = CStringOf(data);
  Scan scan(text);
  char c = 0;
  int nCode = 1;
  if (ScanStatus(scan, static_cast<char>(bSeparator), &c, &nCode) < 2) {
    return FailWith(std::move(out), joberr::kTypeServer, kCodeFormat, kTextFormat);
  }
  const size_t nFirst = text.find('|');
  const size_t nSecond = nFirst == std::string::npos ? nFirst : text.find('|', nFirst + 1);
  // Takes everything after the second '|', spaces included: "E|12|No funds" gives code 12 and "No
  // funds". With fewer than two '|' the whole text is the message.
  std::string message = nSecond == std::string::npos ? text : text.substr(nSecond + 1);
  if (message.size() > static_cast<size_t>(kMaxErrorText)) message.resize(kMaxErrorText);
  return FailWith(std::move(out), joberr::kTypeServer, nCode, std::move(message));
}

}  // namespace qor::zediv
