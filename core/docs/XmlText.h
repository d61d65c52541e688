#pragma once
// Small text rules shared by the XML document classes. Names compare with ASCII letters
// folded and every other byte as it is, so results never depend on the process locale;
// numbers are read and written in the "C" locale.

#include "clib/ClibTypes.h"

#include <string>

namespace xmltext {

// Space, tab, CR and LF: the white space of the XML reader and of paths.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Null counts as the empty text.
bool NameEqual(LPCSTR a, LPCSTR b);
bool NameEqualN(LPCSTR a, LPCSTR b, size_t nB);

// Leading white space, an optional sign, decimal digits; anything else ends the number and
// no digits give 0. Saturates like strtol.
long ParseLong(LPCSTR lpszText);
double ParseDouble(LPCSTR lpszText);
// printf-style formatting in the "C" locale.
std::string Format(LPCSTR lpszFormat, ...) __attribute__((format(printf, 1, 2)));

// The runtime library's XML escape of a whole text, appended; no length limit.
void AppendEscaped(std::string& out, LPCSTR lpszText);
// The same for a tag or attribute name, which also escapes the bytes that would end it when
// read back (space, '/', '?', '=') and '!', which could turn a tag into a comment.
void AppendEscapedName(std::string& out, LPCSTR lpszName);
// Resolves entity and character references of n bytes into out (replacing its content).
void Unescape(std::string& out, LPCSTR lpText, size_t n);

}  // namespace xmltext
