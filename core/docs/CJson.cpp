// JSON documents: decoding input, parsing, rendering into a code page, files.
#include "docs/CJson.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibFileWrite.h"
#include "clib/ClibVerify.h"
#include "docs/CMLangMngr.h"
#include "docs/JsonReader.h"
#include "docs/XmlCodePages.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// kAsIs bytes are taken to be in the target code page already; the other forms are converted to
// UTF-16 first and then to the target.
enum class InputForm { kAsIs, kUtf8, kUtf16Le, kUtf16Be };

// The code page wide text is encoded in for a target: BIG5 text is kept as the GBK bytes
// it was made from, so it is written as GBK.
UINT WideTarget(int nTargetCodePage) { return static_cast<UINT>(nTargetCodePage == 950 ? 936 : nTargetCodePage); }

bool EncodeWide(const char16_t* lpWide, size_t nWide, int nTargetCodePage, std::string& out) {
  // Empty text counts as failure, so input that holds only a byte-order mark does not decode. The
  // limit of INT_MAX / 4 keeps the byte count within int even at three bytes per unit.
  if (nWide == 0 || nWide > INT_MAX / 4) return false;
  int n = static_cast<int>(nWide);
  // Sized by a counting call: a UTF-8 target needs up to three bytes per unit.
  int nNeed = WideCharToMultiByte(WideTarget(nTargetCodePage), 0, lpWide, n, nullptr, 0);
  if (nNeed <= 0) return false;
  out.resize(static_cast<size_t>(nNeed));
  int nGot = WideCharToMultiByte(WideTarget(nTargetCodePage), 0, lpWide, n, out.data(), nNeed);
  out.resize(nGot > 0 ? static_cast<size_t>(nGot) : 0);
  return nGot > 0;
}

// The bytes in the target code page, or false when their conversion yields nothing.
bool DecodeInput(const char* p, size_t n, int nSource, int nTarget, std::string& text, bool& bConverted) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  // A byte-order mark decides the form; without one, the declared source code page.
  InputForm form = InputForm::kAsIs;
  // A mark overrides the declared source page and is stripped by moving p and shrinking n. The
  // length tests come first so that short input is not read past its end.
  if (n > 2 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    form = InputForm::kUtf8;
    p += 3, n -= 3;
  } else if (n > 1 && u[0] == 0xFE && u[1] == 0xFF) {
    form = InputForm::kUtf16Be;
    p += 2, n -= 2;
  } else if (n > 1 && u[0] == 0xFF && u[1] == 0xFE) {
    form = InputForm::kUtf16Le;
    p += 2, n -= 2;
  } else if (nSource == static_cast<int>(CP_UTF8)) {
    form = InputForm::kUtf8;
  } else if (nSource == CP_UTF16LE) {
    form = InputForm::kUtf16Le;
  } else if (nSource == CP_UTF16BE) {
    form = InputForm::kUtf16Be;
  }
  bConverted = form != InputForm::kAsIs;
  // Unconverted input leaves text empty; the caller then reads the original bytes, which saves a
  // copy.
  if (!bConverted) return true;
  std::u16string wide;
  if (form == InputForm::kUtf8) {
    if (n == 0 || n > INT_MAX) return false;
    // UTF-8 never yields more UTF-16 units than it has bytes, so n units are enough and no
    // counting call is needed.
    wide.resize(n);
    int nUnits = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), wide.data(), static_cast<int>(n));
    if (nUnits <= 0) return false;
    wide.resize(static_cast<size_t>(nUnits));
  } else {
    if (n < 2) return false;
    // Two bytes make one unit; an odd last byte is not read.
    wide.resize(n / 2);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    bool bBig = form == InputForm::kUtf16Be;
    for (size_t i = 0; i < wide.size(); ++i) {
      unsigned a = q[2 * i], b = q[2 * i + 1];
      // The bytes 00 41 give 0x0041 in big-endian order and 41 00 gives the same in little-endian.
      // Building the unit from bytes avoids any dependence on the host's byte order or on
      // alignment.
      wide[i] = static_cast<char16_t>(bBig ? (a << 8) | b : a | (b << 8));
    }
  }
  return EncodeWide(wide.data(), wide.size(), nTarget, text);
}

int LangClassOf(int nCodePage) { return nCodePage == 950 ? MLANG_TRADITIONAL : MLANG_SIMPLIFIED; }

}  // namespace

CJson::CJson(int nType) {
  if (nType != JT_OBJECT && nType != JT_ARRAY) clibVerifyFailed("", 0, "eType==JT_OBJECT||eType==JT_ARRAY");
  m_pRoot = CJsonVariant::NewNode(nType);
}

CJson::~CJson() { ReleaseRoot(); }

void CJson::ReleaseRoot() { CJsonVariant::SafeRelease(m_pRoot); }

void CJson::InitObject() {
  if (!m_pRoot) m_pRoot = CJsonVariant::NewNode(JT_OBJECT);
}

// ---- Reading ----------------------------------------------------------------------------------

BOOL CJson::Parse(LPCSTR lpBytes, int nLength, int nSourceCodePage, int nTargetCodePage) {
  ReleaseRoot();
  m_parseError = JsonParseError();
  auto fail = [this](const char* lpszReason) {
    m_parseError.bFailed = true;
    m_parseError.nLine = 1;
    m_parseError.nColumn = 1;
    m_parseError.lpszReason = lpszReason;
    return FALSE;
  };
  if (!lpBytes || nLength < 1) return fail("no text");
  std::string decoded;
  bool bConverted = false;
  if (!DecodeInput(lpBytes, static_cast<size_t>(nLength), nSourceCodePage, nTargetCodePage, decoded, bConverted))
    return fail("the text does not decode");
  // The reader gets a pointer into either decoded or the caller's bytes, so decoded has to stay
  // alive and unchanged until ReadRoot is done.
  const char* lpText = bConverted ? decoded.data() : lpBytes;
  size_t nText = bConverted ? decoded.size() : static_cast<size_t>(nLength);
  JsonReader reader(lpText, nText, nTargetCodePage);
  m_pRoot = reader.ReadRoot();
  // Copied on success as well, so the error state belongs to the latest text the reader saw.
  m_parseError = reader.Error();
  return m_pRoot ? TRUE : FALSE;
}

CJsonVariant* CJson::ParseText(LPCSTR lpszText, int nSourceCodePage, int nTargetCodePage) {
  // A null text becomes length 0, which Parse refuses, so the result is null.
  return ParseTextLen(lpszText, lpszText ? static_cast<int>(std::strlen(lpszText)) : 0, nSourceCodePage,
                      nTargetCodePage);
}

CJsonVariant* CJson::ParseTextLen(LPCSTR lpText, int nLength, int nSourceCodePage, int nTargetCodePage) {
  CJson doc;
  if (!doc.Parse(lpText, nLength, nSourceCodePage, nTargetCodePage)) return nullptr;
  // The local document gives up its own reference when it is destroyed. The extra one keeps the
  // tree alive, and the caller has to release it.
  return CJsonVariant::AddRef(doc.m_pRoot);
}

BOOL CJson::LoadFile(LPCSTR lpszPath, int nSourceCodePage, int nTargetCodePage) {
  // Dropped before the file is opened, so a missing or unreadable file also leaves no old content
  // behind.
  ReleaseRoot();
  if (!lpszPath) return FALSE;
  FILE* fp = std::fopen(lpszPath, "rb");
  if (!fp) return FALSE;
  std::vector<char> bytes;
  bool bOk = std::fseek(fp, 0, SEEK_END) == 0;
  long nLength = bOk ? std::ftell(fp) : -1;
  // Empty files are refused, and the upper limit makes the later cast to int lossless. Each step
  // runs only if the one before succeeded, and all paths meet at the single fclose.
  bOk = bOk && nLength > 0 && nLength < INT_MAX && std::fseek(fp, 0, SEEK_SET) == 0;
  if (bOk) {
    bytes.resize(static_cast<size_t>(nLength));
    bOk = std::fread(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  }
  std::fclose(fp);
  if (!bOk) return FALSE;
  return Parse(bytes.data(), static_cast<int>(bytes.size()), nSourceCodePage, nTargetCodePage);
}

// ---- Writing ----------------------------------------------------------------------------------

BOOL CJson::SaveToBuffer(BOOL bCompact, LPSTR lpBuffer, int nSize, int* pnLength, int nTargetCodePage,
                         int nSourceCodePage) {
  if (!lpBuffer) {
    int nNeed = 0;
    // With no buffer, Write only counts the bytes of the unconverted text.
    if (!CJsonVariant::Write(m_pRoot, 0, bCompact, nullptr, 0, nNeed)) return FALSE;
    // The count is widened to a bound for the target: 100 bytes become 202 for UTF-16 and 301 for
    // UTF-8 or code page 65000. The 64-bit type keeps the multiplication from overflowing before
    // the INT_MAX test.
    INT64 nBound = nNeed;
    if (nTargetCodePage == CP_UTF16LE || nTargetCodePage == CP_UTF16BE) nBound = nBound * 2 + 2;
    if (nTargetCodePage == 65000 || nTargetCodePage == static_cast<int>(CP_UTF8)) nBound = nBound * 3 + 1;
    if (nBound > INT_MAX) return FALSE;
    if (pnLength) *pnLength = static_cast<int>(nBound);
    return TRUE;
  }
  int nWritten = 0;
  // The text is first written unconverted into the caller's buffer, so nSize must cover that form
  // as well as the converted one. After a failed conversion the buffer still holds the unconverted
  // text.
  if (nSize <= 0 || !CJsonVariant::Write(m_pRoot, 0, bCompact, lpBuffer, nSize, nWritten)) return FALSE;
  BOOL bChanged = FALSE;
  TClibArray<BYTE> converted;
  if (!CMLangMngr::ConvertText(LangClassOf(nSourceCodePage), nSourceCodePage, LangClassOf(nTargetCodePage),
                               nTargetCodePage, reinterpret_cast<const BYTE*>(lpBuffer), nWritten, &bChanged,
                               converted))
    return FALSE;
  // Without a change the buffer already holds the final text. Otherwise the result is copied back
  // over it once it is known to fit.
  if (bChanged) {
    if (converted.GetSize() > nSize) return FALSE;
    if (converted.GetSize() > 0) std::memcpy(lpBuffer, converted.GetData(), static_cast<size_t>(converted.GetSize()));
    nWritten = converted.GetSize();
  }
  if (pnLength) *pnLength = nWritten;
  return TRUE;
}

BOOL CJson::SaveFile(LPCSTR lpszPath, BOOL bCompact, int nTargetCodePage, int nSourceCodePage) {
  if (!lpszPath) return FALSE;
  int nNeed = 0;
  // The first pass gives an upper bound for the allocation, the second the real length. Only
  // nLength bytes go to the file, since the rest of the buffer is unused.
  if (!SaveToBuffer(bCompact, nullptr, 0, &nNeed, nTargetCodePage, nSourceCodePage) || nNeed <= 0) return FALSE;
  std::vector<char> buffer(static_cast<size_t>(nNeed));
  int nLength = 0;
  if (!SaveToBuffer(bCompact, buffer.data(), nNeed, &nLength, nTargetCodePage, nSourceCodePage)) return FALSE;
  return clibReplaceFile(lpszPath, buffer.data(), static_cast<size_t>(nLength), 0644) ? TRUE : FALSE;
}
