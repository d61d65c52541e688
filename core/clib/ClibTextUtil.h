#pragma once
// Small routines that split, pick, search, trim and filter NUL-terminated GBK or ASCII
// texts in place, byte by byte. Splitters fill caller slots with pointers into the text
// and turn separators into NUL bytes. Nothing here allocates except clibReplaceAlloc.

#include "clib/ClibTypes.h"

// Splits at every separator into tokens trimmed of tabs and spaces. With bBracket, "[...]"
// groups (nested) are not split and their brackets become blanks. -1 for an unclosed
// bracket or more tokens than slots (the text is then partly split).
int clibSplitString(LPSTR lpszText, char chSep, BOOL bBracket, LPSTR* ppSlots, int nSlots);
// With a separator text; without bStrict, running out of slots stops and returns the
// tokens found. An empty separator gives 0.
int clibSplitStringEx(LPSTR lpszText, LPCSTR lpszSep, BOOL bBracket, BOOL bStrict, LPSTR* ppSlots, int nSlots);
int clibSplitStringByStr(LPSTR lpszText, LPCSTR lpszSep, BOOL bBracket, LPSTR* ppSlots, int nSlots);
// Entries at lpszEntrySep, each split at its first lpszKeyValueSep; keys and values trimmed.
int clibSplitKeyValues(LPSTR lpszText, int nSlots, LPSTR* ppKeys, LPSTR* ppValues, LPCSTR lpszEntrySep,
                       LPCSTR lpszKeyValueSep);
// Exactly n parts at the first n - 1 occurrences of the pattern; -1 when there are fewer.
int clibSplitExact(LPSTR lpszText, LPCSTR lpszPattern, int n, LPSTR* ppSlots);
// Blocks "name:\r\n" followed by their value; at most nSlots blocks are taken.
int clibSplitNamedBlocks(LPSTR lpszText, int nLength, LPSTR* ppNames, LPSTR* ppValues, int nSlots);
// Walks an unterminated buffer token by token; an empty token comes back as null.
BOOL clibNextToken(LPCSTR* ppCursor, int* pnRemaining, char chSep, LPCSTR* ppToken, int* pnToken);

// Field n (from 1); an empty output when there are fewer fields. Outputs are terminated
// and cut to nSize - 1 bytes.
LPSTR clibGetField(LPCSTR lpszText, LPSTR lpszOut, int nSize, int n, char chSep);
LPSTR clibGetFieldByStr(LPCSTR lpszText, LPSTR lpszOut, int nSize, int n, LPCSTR lpszSep);
LPSTR clibGetValueByKey(LPCSTR lpszText, LPSTR lpszOut, int nSize, LPCSTR lpszKey, LPCSTR lpszEntrySep,
                        char chKeyValueSep, BOOL bTrim);
LPSTR clibGetValueByKeyChar(LPCSTR lpszText, LPSTR lpszOut, int nSize, LPCSTR lpszKey, char chEntrySep,
                            char chKeyValueSep);
int clibFindInList(LPCSTR lpszText, const LPCSTR* ppList, int nCount);
int clibCountChar(LPCSTR lpszText, char ch);
int clibCountText(LPCSTR lpszText, LPCSTR lpszPattern);

const void* clibMemFind(const void* lpData, int nLength, LPCSTR lpszText);
const void* clibMemFindNoCase(const void* lpData, int nLength, LPCSTR lpszText);
const void* clibMemChr(const void* lpData, int nLength, char ch);
int clibFindFrom(LPCSTR lpszText, LPCSTR lpszPattern, int nStart);
int clibFindCharFrom(LPCSTR lpszText, char ch, int nStart);
int clibFindOneOfFrom(LPCSTR lpszText, LPCSTR lpszSet, int nStart);
int clibFindLast(LPCSTR lpszText, LPCSTR lpszPattern);
int clibReverseFindChar(LPCSTR lpszText, char ch);
// "?" one character, "*" any run; case counts. A null pattern matches everything.
BOOL clibWildcardMatch(LPCSTR lpszText, LPCSTR lpszPattern);

LPSTR clibTrimSpaces(LPSTR lpszText);
LPSTR clibTrimBlank(LPSTR lpszText);
LPSTR clibTrimZeros(LPSTR lpszText);
LPSTR clibRemoveSpaces(LPSTR lpszText);
LPSTR clibRemoveBlanks(LPSTR lpszText);
LPSTR clibRemoveChars(LPSTR lpszText, LPCSTR lpszSet);
LPSTR clibKeepAlnum(LPSTR lpszText);
LPSTR clibKeepPrintable(LPSTR lpszText);
LPSTR clibMakeLower(LPSTR lpszText);
LPSTR clibMakeUpper(LPSTR lpszText);
// Returns the text's terminator.
LPSTR clibToUpper(LPSTR lpszText);
LPSTR clibReplaceChar(LPSTR lpszText, char chOld, char chNew);
LPSTR clibReplaceCharN(LPSTR lpBuffer, int nLength, char chOld, char chNew);
LPSTR clibRemoveLinesStartingWith(LPSTR lpszText, LPCSTR lpszPattern);
// Unchanged when the result would not fit nSize bytes.
LPSTR clibLfToCrLf(LPSTR lpBuffer, int nSize);
LPSTR clibPadLeftZeros(LPSTR lpszOut, LPCSTR lpszText, int nWidth);
LPSTR clibNormalizePath(LPSTR lpszText, int nLength);

// The output holds at least strlen(text) + 1 bytes. A count of -1 takes the rest.
LPSTR clibMidCopy(LPCSTR lpszText, int nStart, int nCount, LPSTR lpszOut);
LPSTR clibLeftCopy(LPCSTR lpszText, int nCount, LPSTR lpszOut);
LPSTR clibRightCopy(LPCSTR lpszText, int nCount, LPSTR lpszOut);
LPSTR clibMidInPlace(LPSTR lpszText, int nStart, int nCount);
LPSTR clibLeftInPlace(LPSTR lpszText, int nCount);
LPSTR clibRightInPlace(LPSTR lpszText, int nCount);

BOOL clibIsDigits(LPCSTR lpszText);
// Kinds: 0 anything, 1 digits, 2 letters, 3 letters and digits, 4 digits and one ".",
// 5 letters, digits, "." and "@", 6 digits and up to three "."; above 6 anything.
BOOL clibCheckTextChars(LPCSTR lpszText, int nKind);
// A heap copy with every occurrence replaced; released with free().
LPSTR clibReplaceAlloc(LPCSTR lpszText, LPCSTR lpszOld, LPCSTR lpszNew);
// The environment calls are stubs on this platform: nothing changes.
void clibAddToPath(LPCSTR lpszDirectory);
