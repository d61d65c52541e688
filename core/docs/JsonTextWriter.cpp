/*
 * Renders a node tree as JSON text in two passes over the same code. Render first calls Write
 * without a buffer, where the writer only moves m_nPos, then sizes the string by that count and
 * calls Write again to fill it. Inside, JsonTextWriter::Write picks the form by node type, and
 * WriteContainer calls it back for the children. Output goes through Put, PutSpaces or PutQuoted,
 * which tell counting from writing. The count is an upper bound, so the final length comes from
 * the second pass.
 */
#include "docs/JsonTextWriter.h"

#include "docs/JsonNodePool.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// The escape letter of a byte that has a short escape, 'u' for the other control bytes,
// 0 for a byte written as it is.
constexpr char EscapeOf(unsigned char c) {
  switch (c) {
  case '"': return '"';
  case '\\': return '\\';
  case '/': return '/';
  case '\b': return 'b';
  case '\t': return 't';
  case '\n': return 'n';
  case '\f': return 'f';
  case '\r': return 'r';
  default: return c < 0x20 ? 'u' : 0;
  }
}

struct EscapeTable {
  char letter[256];
  constexpr EscapeTable() : letter() {
    for (int i = 0; i < 256; ++i) letter[i] = EscapeOf(static_cast<unsigned char>(i));
  }
};
// Built at compile time, so that ForEachPiece needs one lookup per byte instead of the switch.
constexpr EscapeTable kEscapes;

// The longest escape ("\u001F") for every byte: the bound of the counting pass.
constexpr size_t kEscapedBytesPerByte = 6;

// Calls out(text, n) for each run of plain bytes and each escape.
template <class Out>
bool ForEachPiece(LPCSTR lpText, size_t nLength, Out out) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t nRun = 0;
  for (size_t i = 0; i < nLength; ++i) {
    char letter = kEscapes.letter[static_cast<unsigned char>(lpText[i])];
    // nRun is the start of the plain bytes not yet passed on, and it moves past each escaped byte.
    // For a"b the pieces are a, \" and b.
    if (!letter) continue;
    if (i > nRun && !out(lpText + nRun, i - nRun)) return false;
    nRun = i + 1;
    if (letter == 'u') {
      unsigned char c = static_cast<unsigned char>(lpText[i]);
      char sz[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      if (!out(sz, 6)) return false;
    } else {
      char sz[2] = {'\\', letter};
      if (!out(sz, 2)) return false;
    }
  }
  return nLength <= nRun || out(lpText + nRun, nLength - nRun);
}

}  // namespace

JsonTextWriter::JsonTextWriter(LPSTR lpBuffer, size_t nSize, size_t nPosition)
    : m_lpBuffer(lpBuffer), m_nSize(nSize), m_nPos(nPosition) {}

void JsonTextWriter::AppendEscaped(std::string& out, LPCSTR lpText, size_t nLength) {
  ForEachPiece(lpText, nLength, [&out](LPCSTR p, size_t n) {
    out.append(p, n);
    return true;
  });
}

bool JsonTextWriter::Put(LPCSTR lpText, size_t nLength) {
  if (m_lpBuffer) {
    // Tested in this order so that m_nSize - nLength cannot wrap below zero: with a size of 10 and
    // 4 bytes to write, the position may be at most 6.
    if (nLength > m_nSize || m_nPos > m_nSize - nLength) return false;
    std::memcpy(m_lpBuffer + m_nPos, lpText, nLength);
  }
  m_nPos += nLength;
  return true;
}

bool JsonTextWriter::PutChar(char c) { return Put(&c, 1); }

bool JsonTextWriter::PutSpaces(size_t n) {
  if (m_lpBuffer) {
    if (n > m_nSize || m_nPos > m_nSize - n) return false;
    std::memset(m_lpBuffer + m_nPos, ' ', n);
  }
  m_nPos += n;
  return true;
}

bool JsonTextWriter::PutQuoted(const TClibStr& strText) {
  size_t n = static_cast<size_t>(strText.GetLength());
  if (!m_lpBuffer) {
    // Counts the worst case without reading the text: a two-byte string counts as 14, though it
    // may take only 4.
    m_nPos += n * kEscapedBytesPerByte + 2;
    return true;
  }
  return PutChar('"') && ForEachPiece(strText.GetString(), n, [this](LPCSTR p, size_t k) { return Put(p, k); }) &&
      PutChar('"');
}

bool JsonTextWriter::Write(CJsonVariant* h, int nDepth, bool bCompact) {
  switch (CJsonVariant::GetType(h)) {
  case JT_STRING: return PutQuoted(h->m_strValue);
  case JT_BOOL:
  // Written as stored, without quotes and without a check of the text.
  case JT_NUMBER: return Put(h->m_strValue.GetString(), static_cast<size_t>(h->m_strValue.GetLength()));
  case JT_OBJECT:
  case JT_ARRAY: return WriteContainer(h, nDepth, bCompact);
  default: return Put("null", 4);
  }
}

bool JsonTextWriter::WriteContainer(CJsonVariant* h, int nDepth, bool bCompact) {
  bool bObject = h->Type() == JT_OBJECT;
  if (!PutChar(bObject ? '{' : '[')) return false;
  if (!bCompact && !Put("\r\n", 2)) return false;
  // nDepth is the level of the brackets themselves and members sit one level further in: at depth
  // 1 members get 4 spaces and the closing bracket 2.
  size_t nIndent = nDepth < 0 ? 0 : static_cast<size_t>(nDepth) * 2;
  if (h->m_pChildren) {
    const auto& items = h->m_pChildren->items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!bCompact && !PutSpaces(nIndent + 2)) return false;
      if (bObject && !(PutQuoted(items[i]->m_strKey) && Put(": ", 2))) return false;
      if (!Write(items[i], nDepth + 1, bCompact)) return false;
      if (i + 1 < items.size() && !PutChar(',')) return false;
      if (!bCompact && !Put("\r\n", 2)) return false;
    }
  }
  if (!bCompact && !PutSpaces(nIndent)) return false;
  return PutChar(bObject ? '}' : ']');
}

// ---- The node's side ------------------------------------------------------------------------

BOOL CJsonVariant::Write(CJsonVariant* h, int nDepth, BOOL bCompact, LPSTR lpBuffer, int nSize, int& nPosition) {
  if (nPosition < 0 || (lpBuffer && nSize < 0)) return FALSE;
  JsonTextWriter writer(lpBuffer, lpBuffer ? static_cast<size_t>(nSize) : 0, static_cast<size_t>(nPosition));
  if (!writer.Write(h, nDepth, bCompact != FALSE)) return FALSE;
  // nPosition is changed only on success. The limit applies to the count as well, so 400 million
  // string bytes, counted as 2.4 billion, are refused.
  if (writer.Position() > static_cast<size_t>(INT_MAX)) return FALSE;
  nPosition = static_cast<int>(writer.Position());
  return TRUE;
}

BOOL CJsonVariant::Render(CJsonVariant* h, BOOL bCompact, TClibStr& strOut) {
  int nNeed = 0;
  if (!Write(h, 0, bCompact, nullptr, 0, nNeed)) {
    strOut.Empty();
    return FALSE;
  }
  LPSTR lpBuffer = strOut.GetBuffer(nNeed);
  int nWritten = 0;
  BOOL bOk = lpBuffer && Write(h, 0, bCompact, lpBuffer, nNeed, nWritten);
  // Cuts the string from the bound down to the bytes written, or to nothing when the second pass
  // failed.
  strOut.ReleaseBuffer(bOk ? nWritten : 0);
  return bOk;
}
