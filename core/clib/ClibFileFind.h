#pragma once
// Listing, copying and deleting files with the Windows run-time vocabulary (find handles,
// FindFirstFile, CopyFile, DeleteFile) on POSIX directory scans, with the shell's wildcard
// rules, plus the library's tree operations.

#include "clib/ClibTypes.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)))

struct CLIB_FIND_DATA {
  DWORD dwAttributes;  // 16 for a directory, 0 otherwise
  INT64 nCreationTime;  // status-change time, seconds since 1970
  INT64 nAccessTime;
  INT64 nWriteTime;
  INT64 nSize;
  char szName[MAX_PATH];
};

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;  // 16 directory, 128 normal file
  char cFileName[MAX_PATH];
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  INT64 ftCreationTime;
  INT64 ftLastAccessTime;
  INT64 ftLastWriteTime;
};
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;

// Name against pattern: "*" alone matches all; a name without '.' is matched as if it
// ended in '.'; '?' one character, '*' any run; case counts. A pattern without wildcards
// also matches the identical name, so exact dotless names are found.
BOOL clibMatchFileName(LPCSTR lpszName, LPCSTR lpszPattern);

// INVALID_HANDLE_VALUE when the text holds no '/', the directory cannot be read or nothing
// matches. Symbolic links are reported as themselves, never followed.
HANDLE clibFindFirst(LPCSTR lpszSearch, CLIB_FIND_DATA* pData);
// 0 with the record filled; -1 when there is no further match.
int clibFindNext(HANDLE hFind, CLIB_FIND_DATA* pData);
int clibFindClose(HANDLE hFind);

// Null when nothing is found.
HANDLE FindFirstFile(LPCSTR lpszSearch, LPWIN32_FIND_DATA pData);
BOOL FindNextFile(HANDLE hFind, LPWIN32_FIND_DATA pData);
BOOL FindClose(HANDLE hFind);
// 0 when the path does not exist; 16 directory or 128 file, plus 1 when not writable.
DWORD GetFileAttributes(LPCSTR lpszPath);

BOOL CreateDirectory(LPCSTR lpszPath, void* lpSecurity);
BOOL RemoveDirectory(LPCSTR lpszPath);
BOOL DeleteFile(LPCSTR lpszPath);
// Changes nothing and answers FALSE: there are no read-only or hidden flags to set here.
BOOL SetFileAttributes(LPCSTR lpszPath, DWORD dwAttributes);
// Copies the whole file, whatever its size. FALSE when the source is missing, the target
// exists and bFailIfExists is set, or a read or write falls short.
BOOL CopyFile(LPCSTR lpszSource, LPCSTR lpszTarget, BOOL bFailIfExists);

BOOL clibFileExists(LPCSTR lpszPath);
BOOL clibFileReadable(LPCSTR lpszPath);
// Seconds since 1970, or 0 when the path cannot be examined.
INT64 clibGetFileTime(LPCSTR lpszPath);
// Every directory along the path, mode 0755; '\' counts as '/'; drive names are skipped.
void clibCreateDirectoryTree(LPCSTR lpszPath);
// Replaces every occurrence in place; FALSE as soon as one would not fit.
BOOL clibReplaceAll(LPSTR lpszText, int nSize, LPCSTR lpszFind, LPCSTR lpszReplace);
// The directory ends in its separator.
void clibDeleteFiles(LPCSTR lpszDir, LPCSTR lpszPattern);
void clibDeleteDirContents(LPCSTR lpszDir, BOOL bRefuseDriveRoot);
void clibCopyFiles(LPCSTR lpszSource, LPCSTR lpszTarget, BOOL bFailIfExists, BOOL bClearReadOnly);
