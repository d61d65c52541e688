#pragma once
// Reading an HTTP/1.1 answer as it arrives: where the header block ends, how the body is
// framed (Content-Length, chunked, or ended by the server's close), when it is complete,
// and the chunked body's data. Everything works on the bytes received so far and never
// reads past them.

#include "clib/ClibTypes.h"

#include <string>

enum class HttpFraming { Length, Chunked, Close };

enum class HttpChunks { NeedMore, Complete, Malformed };

class HttpAnswerReader {
 public:
  // Call after each read with everything held so far. Returns true once the answer is
  // complete (for a close-delimited body: never; the caller reads until the close).
  // A malformed chunk stops reading: Malformed() tells.
  bool Feed(const BYTE* pData, int nLength);

  bool HasHead() const { return m_nHeadLength > 0; }
  int HeadLength() const { return m_nHeadLength; }
  HttpFraming Framing() const { return m_framing; }
  INT64 TotalLength() const { return m_nTotal; }
  bool Malformed() const { return m_chunks == HttpChunks::Malformed; }
  bool ChunksComplete() const { return m_chunks == HttpChunks::Complete; }

  // The chunked body's data joined; Malformed when a chunk is bad or the last is missing.
  static HttpChunks DecodeChunks(const BYTE* pBody, int nLength, std::string* pOut);
  // The second word of the first line in decimal; 0 when there is none.
  static int StatusCode(const std::string& head);
  // The value of a header (name without case), trimmed of blanks; false when absent.
  static bool HeaderValue(const std::string& head, const char* pName, std::string* pValue);

 private:
  // Walks complete chunks from m_nChunkPos; returns the state reached.
  HttpChunks ScanChunks(const BYTE* pData, int nLength);

  int m_nHeadLength = 0;
  HttpFraming m_framing = HttpFraming::Close;
  INT64 m_nTotal = -1;
  int m_nChunkPos = 0;
  HttpChunks m_chunks = HttpChunks::NeedMore;
};
