#pragma once
// Conversions shared by the configuration kinds: texts into callers' buffers, and the
// leading numbers of stored texts, read the same way whatever the process locale says.

#include "clib/ClibTypes.h"

#include <string>

// Copies the text cut to nSize - 1 and terminates it; the buffer is returned.
LPSTR CfgCopyText(LPCSTR lpszText, LPSTR lpszBuffer, int nSize);
// The text a string getter answers: a stored "null" or "<null>" reads as empty.
std::string CfgVisibleText(const std::string& text);
// The leading decimal number of the text, 0 when it has none (atoi).
int CfgLeadingInt(LPCSTR lpszText);
// The leading decimal floating-point number, narrowed to single precision, 0 when none.
float CfgLeadingFloat(LPCSTR lpszText);
// "%d" and "%f" (the value widened to double) with a '.' decimal point.
std::string CfgIntText(int nValue);
std::string CfgFloatText(float fValue);
