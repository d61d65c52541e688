#pragma once
// DES (FIPS 46-3) in ECB mode over key texts and byte buffers, its CBC-MAC, and the
// hexadecimal text form the session bridge uses. Stateless; any thread.

#include "clib/ClibTypes.h"

#include <string>

enum : int { kDesBadLength = -1, kDesOutputTooSmall = -2, kDesMissingInput = -3, kDesNotBlocks = -4 };

// The key is the first eight bytes of the key text (zero-padded); a length of 0 means the
// text's length. Enciphers the data padded with zero bytes to whole blocks; *pnOutLen, when
// given, is the output's room on entry (0: unchecked) and the enciphered length on return.
int DesEncryptData(LPCSTR lpszKey, int nKeyLen, const BYTE* pData, int nDataLen, BYTE* pOut, int* pnOutLen);
// Deciphers whole blocks; nOutSize 0 leaves the room unchecked. No padding is removed.
int DesDecryptData(LPCSTR lpszKey, int nKeyLen, const BYTE* pData, int nDataLen, BYTE* pOut, int nOutSize);
// CBC-MAC with a zero starting value; a last partial block is combined over its own bytes.
int DesChainMac(const BYTE* pData, int nDataLen, const BYTE key[8], BYTE out[8]);

// Encrypt: the enciphered text as lower-case hexadecimal. Decrypt: the hexadecimal text back
// to the text (up to its first zero byte). The empty string for a missing or empty text or
// key, or for a hexadecimal text that is not whole blocks.
std::string DesHexCrypt(LPCSTR lpszText, LPCSTR lpszKey, BOOL bEncrypt);

// The value of a hexadecimal text; -1 at the first character that is no hexadecimal digit.
int HexPairToInt(LPCSTR lpszHex);
// Two lower-case digits per byte, not terminated.
void BytesToHexPairs(const BYTE* pBytes, LPSTR lpszOut, int nCount);
