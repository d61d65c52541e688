#pragma once
// The session bridge's two fixed-key text wrappers. Their keys are HelperKeySettings:
// anyone with the program can undo them, so they hide texts from a casual look and nothing
// more. Stateless; any thread.

#include "clib/ClibTypes.h"

// Encrypt: the text, zero-padded to whole 24-byte blocks, enciphered with triple DES and
// written back as Base64. Decrypt: the reverse (a byte count that is not whole blocks stays
// as decoded). The result replaces the buffer, cut to nBufLen - 1. 1 when done; 0 for a null
// buffer, or when the padded text does not fit the buffer (reported as a failed check; the
// buffer is then wiped rather than left holding the clear text).
int Des3Base64Text(LPSTR lpszText, int nBufLen, BOOL bEncrypt);
// "<text>_end" with one to eight zero bytes, enciphered with Blowfish and rendered as
// upper-case hexadecimal (bHex) or Base64, cut to nSize - 1; empty when the rendering does
// not fit its 2048-byte room.
void BlowfishEndText(LPCSTR lpszText, BOOL bHex, LPSTR lpszOut, int nSize);
