/*
 * Finds the end of an HTTP answer while its bytes are still arriving, and takes heads and chunked
 * bodies apart. Feed looks for the blank line, chooses the framing from the headers once, and
 * afterwards only checks the length or walks further chunks. It keeps offsets and no data, so each
 * call needs the same bytes from the start plus the new ones. The scan during receipt and the
 * later decoding share ReadChunk, so both apply the same chunk rules.
 */
#include "net/HttpAnswerReader.h"

#include "net/ProxyMessages.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// A chunk-size line at pos: the size and the offset after its CRLF. NeedMore when the line
// is not complete yet, Malformed for anything but 1..8 hex digits.
HttpChunks ReadChunkSize(const BYTE* pData, int nLength, int nPos, INT64* pnSize, int* pnDataPos) {
  INT64 nSize = 0;
  int nDigits = 0;
  int i = nPos;
  for (; i < nLength && std::isxdigit(pData[i]); ++i) {
    // Eight hex digits keep the size below 2^32, so the INT64 sums made with it can't overflow.
    if (++nDigits > 8) return HttpChunks::Malformed;
    const int c = pData[i];
    // Setting bit 0x20 turns upper case into lower case, so "1A" gives 1 * 16 + 10 = 26.
    nSize = nSize * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  // Running out of bytes is not an error at any point of the line; the caller tries again from the
  // same position with more data.
  if (i >= nLength) return HttpChunks::NeedMore;
  if (nDigits == 0 || pData[i] != '\r') return HttpChunks::Malformed;
  if (i + 1 >= nLength) return HttpChunks::NeedMore;
  if (pData[i + 1] != '\n') return HttpChunks::Malformed;
  *pnSize = nSize;
  *pnDataPos = i + 2;
  return HttpChunks::Complete;
}

// One chunk at nPos: Complete with *pnNext after its trailing CRLF (and *pnSize its size).
HttpChunks ReadChunk(const BYTE* pData, int nLength, int nPos, INT64* pnSize, int* pnDataPos, int* pnNext) {
  const HttpChunks line = ReadChunkSize(pData, nLength, nPos, pnSize, pnDataPos);
  if (line != HttpChunks::Complete) return line;
  const INT64 nEnd = *pnDataPos + *pnSize;
  // This check comes before the two bytes are read, and it also bounds nEnd by nLength, so the
  // cast to int below loses nothing. Data at 4 with size 26 ends at 30, and the next chunk starts
  // at 32. The last chunk is "0", CRLF, CRLF.
  if (nEnd + 2 > nLength) return HttpChunks::NeedMore;
  if (pData[nEnd] != '\r' || pData[nEnd + 1] != '\n') return HttpChunks::Malformed;
  *pnNext = static_cast<int>(nEnd + 2);
  return HttpChunks::Complete;
}

}  // namespace

bool HttpAnswerReader::Feed(const BYTE* pData, int nLength) {
  if (m_nHeadLength == 0) {
    const int nEnd = FindBlankLine(pData, nLength);
    if (nEnd < 0) return false;
    // The 4 bytes are the CRLF CRLF that closes the head. A nonzero length also marks the head as
    // found, so this block runs only once.
    m_nHeadLength = nEnd + 4;
    const std::string head(reinterpret_cast<const char*>(pData), static_cast<std::size_t>(m_nHeadLength));
    std::string value;
    if (HeaderValue(head, "Content-Length", &value)) {
      INT64 n = 0;
      for (char c : value) {
        // Digits are read up to the first other character. The bound stops the number long before
        // an INT64 could overflow.
        if (c < '0' || c > '9' || n > (INT64{1} << 40)) break;
        n = n * 10 + (c - '0');
      }
      m_framing = HttpFraming::Length;
      // The total includes the head, so it can be compared directly with the bytes held: a head of
      // 120 and a length of 30 are complete at 150.
      m_nTotal = m_nHeadLength + n;
    } else if (HeaderValue(head, "Transfer-Encoding", &value)) {
      m_framing = HttpFraming::Chunked;
      m_nChunkPos = m_nHeadLength;
    }
  }
  switch (m_framing) {
  case HttpFraming::Length: return nLength >= m_nTotal;
  // A malformed chunk also returns true, so the caller has to ask Malformed() before using the
  // answer.
  case HttpFraming::Chunked: m_chunks = ScanChunks(pData, nLength); return m_chunks != HttpChunks::NeedMore;
  case HttpFraming::Close: return false;
  }
  return false;
}

HttpChunks HttpAnswerReader::ScanChunks(const BYTE* pData, int nLength) {
  for (;;) {
    INT64 nSize = 0;
    int nDataPos = 0, nNext = 0;
    const HttpChunks state = ReadChunk(pData, nLength, m_nChunkPos, &nSize, &nDataPos, &nNext);
    if (state != HttpChunks::Complete) return state;
    // The position moves only past whole chunks, so finished ones are not scanned again and a
    // partial one is retried. After the last chunk it stands behind the body, so Feed must not be
    // called again.
    m_nChunkPos = nNext;
    if (nSize == 0) return HttpChunks::Complete;
  }
}

HttpChunks HttpAnswerReader::DecodeChunks(const BYTE* pBody, int nLength, std::string* pOut) {
  pOut->clear();
  int nPos = 0;
  for (;;) {
    INT64 nSize = 0;
    int nDataPos = 0, nNext = 0;
    const HttpChunks state = ReadChunk(pBody, nLength, nPos, &nSize, &nDataPos, &nNext);
    // No more data will come here, so an incomplete chunk is as bad as a wrong one. pOut then
    // holds the chunks before it.
    if (state != HttpChunks::Complete) return HttpChunks::Malformed;
    if (nSize == 0) return HttpChunks::Complete;
    pOut->append(reinterpret_cast<const char*>(pBody) + nDataPos, static_cast<std::size_t>(nSize));
    nPos = nNext;
  }
}

int HttpAnswerReader::StatusCode(const std::string& head) {
  const auto nLineEnd = head.find("\r\n");
  const std::string line = head.substr(0, nLineEnd);
  const auto nSpace = line.find(' ');
  if (nSpace == std::string::npos) return 0;
  int nStatus = 0;
  // "HTTP/1.1 404 Not Found" gives 404. The bound limits the number to six digits, which keeps it
  // within an int.
  for (std::size_t i = nSpace + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && nStatus < 100000; ++i)
    nStatus = nStatus * 10 + (line[i] - '0');
  return nStatus;
}

bool HttpAnswerReader::HeaderValue(const std::string& head, const char* pName, std::string* pValue) {
  const std::size_t nName = std::strlen(pName);
  // Starts at the first line break, so the status line is not searched. The first matching header
  // wins.
  std::size_t nPos = head.find("\r\n");
  while (nPos != std::string::npos) {
    nPos += 2;
    const std::size_t nEnd = head.find("\r\n", nPos);
    const std::string line = head.substr(nPos, nEnd == std::string::npos ? std::string::npos : nEnd - nPos);
    if (line.size() > nName && line[nName] == ':' && strncasecmp(line.c_str(), pName, nName) == 0) {
      // For "Server:  ab " the value runs from 9 to 10, which gives "ab". A value of blanks only
      // becomes an empty string.
      const auto first = line.find_first_not_of(" \t", nName + 1);
      const auto last = line.find_last_not_of(" \t");
      *pValue = first == std::string::npos ? "" : line.substr(first, last - first + 1);
      return true;
    }
    nPos = nEnd;
  }
  return false;
}
