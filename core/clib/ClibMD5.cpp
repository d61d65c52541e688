#include "clib/ClibMD5.h"

#include <cstdio>
#include <cstring>

namespace {

inline DWORD Rotl(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

DWORD LoadLe(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
      static_cast<DWORD>(p[3]) << 24;
}

void StoreLe(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// clang-format off
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
// clang-format on

// clang-format off
constexpr DWORD kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
// clang-format on

void Transform(DWORD state[4], const BYTE block[64]) {
  DWORD m[16];
  for (int i = 0; i < 16; ++i) m[i] = LoadLe(block + 4 * i);
  DWORD a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    DWORD f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    DWORD t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void DigestToHex(const BYTE digest[16], LPSTR lpszOut) {
  for (int i = 0; i < 16; ++i) std::snprintf(lpszOut + 2 * i, 3, "%02x", digest[i]);
  lpszOut[32] = '\0';
}

void Compute(const void* lpData, DWORD nLength, BYTE digest[16]) {
  CLIB_MD5_CTX ctx;
  clibMD5Init(&ctx);
  clibMD5Update(&ctx, lpData, nLength);
  clibMD5Final(digest, &ctx);
}

}  // namespace

void clibMD5Init(CLIB_MD5_CTX* pContext) {
  if (!pContext) return;
  pContext->state[0] = 0x67452301;
  pContext->state[1] = 0xEFCDAB89;
  pContext->state[2] = 0x98BADCFE;
  pContext->state[3] = 0x10325476;
  pContext->count[0] = pContext->count[1] = 0;
  std::memset(pContext->buffer, 0, sizeof(pContext->buffer));
}

void clibMD5Update(CLIB_MD5_CTX* pContext, const void* lpData, DWORD nLength) {
  if (!pContext || (!lpData && nLength)) return;
  const BYTE* p = static_cast<const BYTE*>(lpData);
  DWORD k = (pContext->count[0] >> 3) & 63;
  DWORD oldLow = pContext->count[0];
  pContext->count[0] += nLength << 3;
  if (pContext->count[0] < oldLow) ++pContext->count[1];
  pContext->count[1] += nLength >> 29;
  DWORD i = 0;
  if (k > 0) {
    DWORD room = 64 - k;
    if (nLength < room) {
      std::memcpy(pContext->buffer + k, p, nLength);
      return;
    }
    std::memcpy(pContext->buffer + k, p, room);
    Transform(pContext->state, pContext->buffer);
    i = room;
  }
  for (; i + 64 <= nLength; i += 64) Transform(pContext->state, p + i);
  if (i < nLength) std::memcpy(pContext->buffer, p + i, nLength - i);
}

void clibMD5Final(BYTE digest[16], CLIB_MD5_CTX* pContext) {
  if (!pContext || !digest) return;
  DWORD k = (pContext->count[0] >> 3) & 63;
  BYTE* b = pContext->buffer;
  b[k] = 0x80;
  if (k < 56) {
    std::memset(b + k + 1, 0, 55 - k);
  } else {
    std::memset(b + k + 1, 0, 63 - k);
    Transform(pContext->state, b);
    std::memset(b, 0, 56);
  }
  StoreLe(b + 56, pContext->count[0]);
  StoreLe(b + 60, pContext->count[1]);
  Transform(pContext->state, b);
  for (int i = 0; i < 4; ++i) StoreLe(digest + 4 * i, pContext->state[i]);
}

void clibMD5ToHex(const void* lpData, int nLength, LPSTR lpszOut) {
  if (!lpszOut) return;
  BYTE digest[16];
  Compute(lpData, nLength > 0 ? static_cast<DWORD>(nLength) : 0, digest);
  DigestToHex(digest, lpszOut);
}

void clibMD5StrToHex(LPCSTR lpszText, LPSTR lpszOut) {
  if (!lpszOut) return;
  clibMD5ToHex(lpszText, lpszText ? static_cast<int>(std::strlen(lpszText)) : 0, lpszOut);
}

void clibMD5Digest(const void* lpData, int nLength, BYTE digest[16]) {
  if (!digest) return;
  if (!lpData || nLength <= 0) {
    std::memset(digest, 0, 16);
    return;
  }
  Compute(lpData, static_cast<DWORD>(nLength), digest);
}

void clibMD5StrDigest(LPCSTR lpszText, BYTE digest[16]) {
  if (!digest) return;
  if (!lpszText) {
    std::memset(digest, 0, 16);
    return;
  }
  Compute(lpszText, static_cast<DWORD>(std::strlen(lpszText)), digest);
}

BOOL clibMD5DigestEqual(const BYTE* pDigest1, const BYTE* pDigest2) {
  return pDigest1 && pDigest2 && std::memcmp(pDigest1, pDigest2, 16) == 0;
}
