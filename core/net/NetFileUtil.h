#pragma once
// Whole-file load and save, ascending sorts, and the filter of numbers by a range
// expression ("*", or "+"/"-" followed by tokens such as "A3-A5" and "A9").

#include "clib/ClibTypes.h"

// The file as text with bare "\n" turned into "\r\n"; "" (size 1) for a missing file.
// *pnSize is the text length + 1. Free with FreeFileBuffer.
char* LoadTextFile(LPCSTR lpszPath, int* pnSize);
// The file's bytes, or null with size 0 (empty path, missing, empty or unreadable file).
BYTE* LoadFile(LPCSTR lpszPath, int* pnSize);
void FreeFileBuffer(void* pBuffer);
// TRUE once every byte is on disk (written atomically); FALSE when anything failed.
BOOL SaveBufferToFile(LPCSTR lpszPath, const void* pData, int nLength);

void SortWords(WORD* pValues, int nCount);
void SortDWords(DWORD* pValues, int nCount);
// Number of values written to pOut, or -1 when they exceed nCapacity.
int FilterWordsByRange(LPCSTR lpszExpr, char cPrefix, const WORD* pValues, int nCount, WORD* pOut, int nCapacity);
int FilterDWordsByRange(LPCSTR lpszExpr, char cPrefix, const DWORD* pValues, int nCount, DWORD* pOut, int nCapacity);
