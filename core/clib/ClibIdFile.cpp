#include "clib/ClibIdFile.h"

#include "clib/CDesContext.h"
#include "clib/CGlobalDirInitilizer.h"
#include "clib/ClibCopyCut.h"
#include "clib/ClibFileFind.h"
#include "clib/ClibFileWrite.h"
#include "clib/ClibSecureRandom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

using clib::detail::CopyCut;

namespace {

constexpr int kRecord = 260;
constexpr int kEnciphered = 240;

bool ReadRecord(LPCSTR path, BYTE (&record)[kRecord]) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int got = 0;
  while (got < kRecord) {
    ssize_t n = read(fd, record + got, static_cast<size_t>(kRecord - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  close(fd);
  return got == kRecord;
}

bool WriteRecord(LPCSTR path, const BYTE (&record)[kRecord]) { return clibReplaceFile(path, record, kRecord, 0600); }

std::string MakeKey(LPCSTR lpszKeyText, BOOL bUseBuiltInId) {
  std::string key = lpszKeyText;
  if (bUseBuiltInId) key += CGlobalDirInitilizer::GetSingleton();
  if (key.size() > MAX_PATH - 1) key.resize(MAX_PATH - 1);
  return key;
}

std::string NewIdentifier() {
  BYTE b[16];
  clibSecureRandom(b, sizeof(b));
  DWORD d1;
  WORD d2, d3;
  std::memcpy(&d1, b, 4);
  std::memcpy(&d2, b + 4, 2);
  std::memcpy(&d3, b + 6, 2);
  char text[40];
  std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", d1, d2, d3, b[8], b[9], b[10],
                b[11], b[12], b[13], b[14], b[15]);
  return text;
}

}  // namespace

BOOL clibLoadOrCreateIdFile(LPCSTR lpszPath, BOOL bUseBuiltInId, LPCSTR lpszPrefix, LPCSTR lpszSuffix,
                            LPCSTR lpszKeyText, LPSTR lpszOut, int nSize, BOOL* pbCreated) {
  if (!lpszPath || !lpszKeyText || !lpszOut || nSize <= 0) return FALSE;
  std::memset(lpszOut, 0, static_cast<size_t>(nSize));
  if (pbCreated) *pbCreated = FALSE;
  std::string prefix = lpszPrefix ? lpszPrefix : "";
  std::string suffix = lpszSuffix ? lpszSuffix : "";
  std::string key = MakeKey(lpszKeyText, bUseBuiltInId);
  CDesContext des(key.c_str(), 3);

  BYTE record[kRecord];
  // Whether the file holds an identifier, even one the out buffer is too small to show:
  // the stored identifier must never be replaced for want of room.
  bool stored = false;
  if (ReadRecord(lpszPath, record)) {
    des.Decrypt(record, kEnciphered);
    record[kRecord - 1] = 0;
    std::string text = reinterpret_cast<const char*>(record);
    if (text.size() > prefix.size() + suffix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
      CopyCut(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()), lpszOut, nSize);
      stored = true;
    }
  }
  std::memset(record, 0, sizeof(record));
  if (stored) return TRUE;

  std::string id = NewIdentifier();
  CopyCut(id, lpszOut, nSize);
  std::string text = prefix + id + suffix;
  if (text.size() > kRecord - 1) text.resize(kRecord - 1);
  std::memcpy(record, text.data(), text.size());
  des.Encrypt(record, kEnciphered);
  SetFileAttributes(lpszPath, FILE_ATTRIBUTE_NORMAL);
  WriteRecord(lpszPath, record);  // a failed write is not reported: the id still serves
  if (pbCreated) *pbCreated = TRUE;
  return TRUE;
}
