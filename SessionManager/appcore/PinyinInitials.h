#pragma once
// Pinyin initials of a GBK text: one upper-case letter per character (the initial of its
// Mandarin reading; ASCII upper-cased; "#" for a character without one). Stateless.

#include "clib/ClibTypes.h"

// The output buffer is cleared first; a text longer than nSize - 1 gives the empty text.
// With bStrict set, a character without an initial empties the output. A lead byte without
// its trail byte at the end of the text ends the walk.
LPSTR GetPinyinInitials(LPCSTR lpszText, LPSTR lpszOut, int nSize, BOOL bStrict);
