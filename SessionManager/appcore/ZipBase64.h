#pragma once
// Texts packed with zlib and carried as Base64, as the request cache and the services store
// them. Stateless.

#include "clib/ClibTypes.h"

#include <cstddef>
#include <string>

// The packed text; empty only for a null text or when zlib fails (its buffers are sized by
// compressBound, so a text that does not shrink still packs). A failure is logged.
std::string ZipBase64Encode(LPCSTR lpszText);
constexpr size_t ZipBase64MaxUnpacked = size_t{64} << 20;

// The unpacked bytes exactly; empty for an empty text, damaged data, or an unpacked form
// longer than ZipBase64MaxUnpacked. (The old 30-fold limit lost texts that pack well.)
std::string ZipBase64Decode(LPCSTR lpszText);
std::string ZipBase64ToStr(const std::string& strText);
