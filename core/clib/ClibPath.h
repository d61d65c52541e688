#pragma once
// Path texts in the library's mixed style: '/' and '\' both separate on input, '/' is
// written. Outputs are cut to their buffer and always terminated; paths are at most 259
// characters.

#include "clib/ClibTypes.h"

// The executable's (or a loaded module's) directory, ending in its separator. A null
// buffer uses one static 260-byte buffer shared by all callers.
LPSTR clibGetModuleDir(HMODULE hModule, LPSTR lpszOut, int nSize);
// A file name completed to a full path beside the executable: absolute and network paths
// and texts holding ':' stay, others are joined to the executable's directory; dot
// segments are then resolved.
LPSTR clibResolveModulePath(LPCSTR lpszName, LPSTR lpszOut, int nSize);
// The same against a given base directory (ending in a separator).
LPSTR clibResolvePathFrom(LPCSTR lpszName, LPCSTR lpszBase, LPSTR lpszOut, int nSize);

// Tabs and spaces off both ends; a text of blanks only keeps its first character.
LPSTR clibTrimBlanks(LPSTR lpszText);
LPSTR clibGetFilePath(LPCSTR lpszPath, LPSTR lpszOut, int nSize);
LPSTR clibGetFileName(LPCSTR lpszPath, LPSTR lpszOut, int nSize);
LPSTR clibGetFileTitle(LPCSTR lpszPath, LPSTR lpszOut, int nSize);
LPSTR clibGetFileExt(LPCSTR lpszPath, LPSTR lpszOut, int nSize);
// Normalised and ending in '/' (when not empty and there is room).
LPSTR clibMakeDirText(LPSTR lpszPath, int nSize);
LPSTR clibParentDirText(LPSTR lpszPath, int nSize);
BOOL clibStrEndsWithChar(LPCSTR lpszText, char ch);
BOOL clibIsStrEmpty(LPCSTR lpszText);
// bWindows: '\' separates and drive letters count; otherwise '/'.
BOOL clibCombinePath(LPSTR lpszPath, int nSize, LPCSTR lpszBase, BOOL bWindows);
// FALSE when the path is not absolute or a dot segment climbs above its root.
BOOL clibCanonicalizePath(LPCSTR lpszPath, LPSTR lpszOut, int nSize, BOOL bWindows);

namespace clib::detail {

// The longest path text the library keeps, the terminator not counted.
inline constexpr size_t kPathMax = MAX_PATH - 1;

}  // namespace clib::detail
