/*
 * Reads a file into a string sized beforehand to the file's length.
 */
#include "docs/XmlFileBytes.h"

#include "clib/ClibCompat.h"

#include <climits>
#include <cstdio>
#include <memory>

namespace xmlfile {

bool ReadAll(const char* lpszPath, std::string& out) {
  out.clear();
  if (!lpszPath) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(lpszPath, "rb"), &std::fclose);
  if (!fp) return false;
  INT64 nLength = clibFileLength(fileno(fp.get()));
  if (nLength < 0 || nLength > INT_MAX) return false;
  out.resize(static_cast<size_t>(nLength));
  // An empty file needs no read and succeeds; a short read clears out, so no partial contents are
  // left.
  if (nLength > 0 && std::fread(out.data(), 1, out.size(), fp.get()) != out.size()) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace xmlfile
