#include "clib/TClibStr.h"

#include "clib/ClibCLocale.h"
#include "clib/ClibCodePage.h"
#include "clib/ClibFileWrite.h"
#include "clib/ClibVerify.h"

#include "foundation/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

void TClibStr::Format(LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  FormatV(lpszFormat, args);
  va_end(args);
}

void TClibStr::FormatV(LPCSTR lpszFormat, va_list args) {
  // The whole result is made before the string is touched: the arguments may be this
  // string's own text.
  char* text = nullptr;
  int m = -1;
  if (lpszFormat) {
    clib::detail::CCLocaleScope c;  // "3.14" for files and peers, whatever the user locale
    va_list count;
    va_copy(count, args);
    int n = std::vsnprintf(nullptr, 0, lpszFormat, count);
    va_end(count);
    if (n > 0) {
      text = static_cast<char*>(clibMalloc(static_cast<size_t>(n) + 1, "", 0));
      if (text && std::vsnprintf(text, static_cast<size_t>(n) + 1, lpszFormat, args) >= 0)
        m = static_cast<int>(std::strlen(text));
    }
  }
  if (m <= 0) {
    clibFree(text, "", 0);
    Empty();
    return;
  }
  if (IsShared() || GetData()->nAllocLength < m) {
    int length = GetLength();
    if (!Reallocate(length > m ? length : m, 0)) {
      clibFree(text, "", 0);
      return;
    }
  }
  std::memcpy(m_pchData, text, static_cast<size_t>(m) + 1);
  SetLengthInPlace(m);
  clibFree(text, "", 0);
}

namespace {

// The whole text through one converter; an empty text when the room cannot be had.
TClibStr Converted(const TClibStr& source, UINT nCodePage, int (*convert)(LPCSTR, int, UINT, LPSTR, int)) {
  TClibStr result;
  int length = source.GetLength();
  if (length == 0) return result;
  // 3 * length covers either direction: a character at most triples from GBK to UTF-8 and
  // at most doubles from UTF-8 to GB18030.
  int size = 3 * length + 1;
  LPSTR pszBuf = result.GetBuffer(size);
  CLIBVERIFY(pszBuf != NULL);
  if (result.GetAllocLength() < size) return TClibStr();
  int n = convert(source.GetString(), length, nCodePage, pszBuf, size);
  result.ReleaseBuffer(n > 0 ? n : 0);
  return result;
}

}  // namespace

TClibStr TClibStr::ToUtf8(UINT nCodePage) const { return Converted(*this, nCodePage, clibCodePageToUtf8); }

TClibStr TClibStr::FromUtf8(UINT nCodePage) const { return Converted(*this, nCodePage, clibUtf8ToCodePage); }

void TClibStr::AssignFromUtf8(LPCSTR lpUtf8, int nLength, UINT nCodePage) {
  if (!lpUtf8 || nLength <= 0) {
    Empty();
    return;
  }
  // GB18030 may take four bytes for a two-byte UTF-8 character.
  int size = nCodePage == CP_GB18030 ? 2 * nLength + 1 : nLength + 1;
  TClibStr converted;  // the source may be this string's own text
  LPSTR pszBuf = converted.GetBuffer(size);
  CLIBVERIFY(pszBuf != NULL);
  if (converted.GetAllocLength() < size) return;
  int n = clibUtf8ToCodePage(lpUtf8, nLength, nCodePage, pszBuf, size);
  converted.ReleaseBuffer(n > 0 ? n : 0);
  *this = converted;
}

BOOL TClibStr::LoadFromFile(LPCSTR lpszPath) {
  if (!lpszPath) return FALSE;
  FILE* file = std::fopen(lpszPath, "rb");
  if (!file) return FALSE;
  INT64 length = clibFileLength(fileno(file));
  if (length > 0x7FFFFFF0) {
    std::fclose(file);  // does not fit a string
    return FALSE;
  }
  if (length > 0) {
    LPSTR p = GetBuffer(static_cast<int>(length));
    if (GetAllocLength() < length) {
      std::fclose(file);
      return FALSE;
    }
    size_t got = std::fread(p, 1, static_cast<size_t>(length), file);
    SetLengthInPlace(static_cast<int>(got));
  } else if (length == 0) {
    Empty();
  } else {
    MakeBufferPrivate();
    SetLengthInPlace(static_cast<int>(std::strlen(m_pchData)));
  }
  std::fclose(file);
  return TRUE;
}

namespace {

// Devices, pipes and links are written where they are, as before, with every error
// checked; only regular files are replaced through a temporary file.
bool WriteInPlace(LPCSTR lpszPath, const char* p, size_t n) {
  int fd = open(lpszPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = clibWriteAll(fd, p, n);
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

BOOL TClibStr::SaveToFile(LPCSTR lpszPath) const {
  if (!lpszPath || !*lpszPath) return FALSE;
  const char* data = m_pchData;
  size_t size = static_cast<size_t>(GetLength());
  struct stat st;
  if (lstat(lpszPath, &st) == 0 && !S_ISREG(st.st_mode)) return WriteInPlace(lpszPath, data, size) ? TRUE : FALSE;
  // The old file's mode is kept; a new one gets 0666 under the umask, as fopen would give.
  std::error_code error;
  return platform::FileIO::writeAtomically(lpszPath, std::string_view(data, size), error) ? TRUE : FALSE;
}
