#pragma once
// Cutting a text at every occurrence of a separator into trimmed pieces held in a string
// array or list, optionally cutting each piece at a pair separator into a key and a value.
// An empty or null separator is treated as one that never occurs.

#include "clib/TClibArray.h"
#include "clib/TClibList.h"

// An empty text leaves the array empty.
void clibSplitStrToArray(LPCSTR lpszText, LPCSTR lpszSep, TClibArray<TClibStr>& arr);
// An empty text gives one empty piece.
void clibSplitStrToList(LPCSTR lpszText, LPCSTR lpszSep, TClibList<TClibStr>& list);
// Keys and values at equal indexes; a piece without the pair separator has an empty value.
// Neither is trimmed again. The value follows the pair separator's whole length.
void clibSplitStrToArrays(LPCSTR lpszText, LPCSTR lpszSep, LPCSTR lpszPairSep, TClibArray<TClibStr>& keys,
                          TClibArray<TClibStr>& values);
void clibSplitStrToLists(LPCSTR lpszText, LPCSTR lpszSep, LPCSTR lpszPairSep, TClibList<TClibStr>& keys,
                         TClibList<TClibStr>& values);
