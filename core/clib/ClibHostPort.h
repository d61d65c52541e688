#pragma once
// Host-and-port texts ("srv:8080", "[fe80::1]:443") and URLs split into their pieces with
// fixed defaults (scheme "http://", a port per scheme). An IPv6 address must be written in
// brackets: "::1" has no host and the port ":1".

#include "clib/ClibTypes.h"
#include "clib/TClibStr.h"

// Locates host and port without copying; absent parts come back null with length 0. A
// negative length runs to the terminator.
void clibSplitHostPortText(LPCSTR lpszText, int nLength, LPCSTR* ppHost, int* pnHost, LPCSTR* ppPort, int* pnPort,
                           BOOL bKeepBrackets);
// Terminates and trims host and port inside the text; null when absent.
void clibSplitHostPortInPlace(LPSTR lpszText, LPSTR* ppHost, LPSTR* ppPort, BOOL bKeepBrackets);
// Copies (at most 2047 characters of the text are considered), trimmed and cut to size.
void clibSplitHostPortBuf(LPCSTR lpszText, LPSTR lpszHost, int nHostSize, LPSTR lpszPort, int nPortSize,
                          BOOL bKeepBrackets);
// The host trimmed and lower-cased.
void clibSplitHostPort(LPCSTR lpszText, TClibStr& strHost, TClibStr& strPort, BOOL bKeepBrackets);

// The pieces of a URL. The buffers are sized for the longest piece a URL of 2083
// characters can give, so no piece can overrun its field.
struct CLIB_URL {
  static constexpr int kUrlMax = 2083;
  char szScheme[kUrlMax + 1];
  char szHost[256];
  WORD nPort;
  char szDirectory[kUrlMax + 1];
  char szPath[kUrlMax + 1];
  char szFileName[kUrlMax + 1];
  char szFragment[kUrlMax + 1];
  BYTE bHasCredentials;
  char szUserName[kUrlMax + 1];
  char szPassword[kUrlMax + 1];
};

// 0, or -1 for a null URL or record.
int clibParseUrl(LPCSTR lpszUrl, CLIB_URL* pUrl);
int clibGetUrlScheme(LPCSTR lpszUrl, LPSTR lpszScheme, int nSize);
BOOL clibIsWebUrl(LPCSTR lpszText);
