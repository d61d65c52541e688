#pragma once
// The machine identifier file: 260 bytes keeping a random GUID text between runs, so the
// client presents the same identifier to its servers every time. The first 240 bytes are
// enciphered (D3DES) under a key assembled from the caller's key text and, on request, the
// built-in identifier; the key hides the record, it protects nothing a user would call a
// secret. The file is replaced whole (temporary file and rename) and readable by its owner
// only (0600).

#include "clib/ClibTypes.h"

// The identifier in lpszOut. A file that is missing, short, or whose text lacks the prefix
// and suffix (for example after the key changed) gets a new identifier; *pbCreated tells.
// FALSE when the path, the key text or the out buffer is null or the size is 0.
BOOL clibLoadOrCreateIdFile(LPCSTR lpszPath, BOOL bUseBuiltInId, LPCSTR lpszPrefix, LPCSTR lpszSuffix,
                            LPCSTR lpszKeyText, LPSTR lpszOut, int nSize, BOOL* pbCreated);
