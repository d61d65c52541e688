#pragma once
// Small text helpers of the application core: file and character tests, the security a
// quote request names, field-mask sizes, splitting and replacing, and UTF-8 to GBK.
// Stateless; any thread.

#include "clib/ClibTypes.h"

#include <string>
#include <vector>

BOOL IsFileExist(LPCSTR lpszPath);
// TRUE when every byte lies in 32..126 (TRUE for the empty text).
BOOL IsPrintableAscii(LPCSTR lpszText);
BOOL HasNoUpperCase(LPCSTR lpszText);

// The market and code of a quote request's binary structure of nReqLen bytes: for the
// single-security requests the 16-bit market at byte 2 and the text at byte 4; for 4651
// flagged 1 at byte 22, the market at 24 and the 22 code bytes at 26 (the buffer then holds
// at least 22 bytes). FALSE, outputs untouched, for other requests or a short structure.
BOOL GetHQReqStockKey(int nFuncID, const void* pReq, int nReqLen, LPSTR lpszCode, int nSize, short* pnMarket);
BOOL GetHQReqStockKeyStr(int nFuncID, const void* pReq, int nReqLen, std::string& strCode, short* pnMarket);

// Bytes of a record holding one 4-byte value per bit set in either mask.
int GetFieldMaskSize(DWORD dwMask1, DWORD dwMask2);

// Pieces between separators (each cut to 4095 characters, leading blanks and tabs
// dropped); empty pieces are kept. An empty separator gives the whole text as one piece.
void SplitStrToArray(LPCSTR lpszText, LPCSTR lpszSep, std::vector<std::string>& pieces);
// Replaces the first occurrence until none is left and returns a copy. An empty old text,
// or a new text that holds the old one, replaces nothing (it would never end).
std::string StrReplaceAll(std::string& strText, const std::string& strOld, const std::string& strNew);
// The GBK form up to the first sequence that does not convert; empty when iconv fails to open.
std::string StrUtf8ToGbk(const std::string& strUtf8);
