#pragma once
// Address vocabulary of the portable core: IPv4 addresses as 32-bit values in network byte
// order, 16-byte IP values (IPv6 as is, IPv4 as ::a.b.c.d), texts, socket-address records,
// masks, ranges, CIDR texts, classification, address arithmetic and 6-byte machine
// identifiers. Parsers answer zero for null, empty or malformed input; formatters cut
// their text to the buffer and always terminate it.
// Socket addresses are the system's own records: sockaddr_in (16 bytes) and sockaddr_in6
// (28 bytes) with the system's AF_INET and AF_INET6 values.

#include "clib/ClibTypes.h"

#include <netinet/in.h>
#include <sys/socket.h>

struct CLIB_IP {
  BYTE b[16];
};

// ---- IPv4 -----------------------------------------------------------------------------
LPSTR clibIPv4ToText(DWORD dwIP, LPSTR lpszOut, int nSize);
LPSTR clibIPv4ToCommaText(DWORD dwIP, LPSTR lpszOut, int nSize);
LPSTR clibSockAddrIPv4ToText(const sockaddr_in* pAddr, LPSTR lpszOut, int nSize);
LPSTR clibSockAddrToText(const sockaddr* pAddr, LPSTR lpszOut, int nSize);
DWORD clibTextToIPv4(LPCSTR lpszText);
BOOL clibIsIPv4Text(LPCSTR lpszText);
BOOL clibIsIPv6Text(LPCSTR lpszText);
DWORD clibGetSockAddrIPv4(const sockaddr_in* pAddr);
WORD clibGetSockAddrPort(const sockaddr* pAddr);
DWORD clibGetIPv4Value(const void* pStored);
DWORD clibGetIPv4ValueOf(const void* pStored);
DWORD clibIPv4ToHostOrder(DWORD dwIP);
WORD clibSockAddrPortHostOrder(const sockaddr* pAddr);
void clibMakeSockAddrIPv4(sockaddr_in* pAddr, DWORD dwIP, WORD nPort, socklen_t* pnLength);
void clibMakeSockAddrIPv4Family(sockaddr_in* pAddr, int nFamily, DWORD dwIP, WORD nPort, socklen_t* pnLength);
void clibStoreIPv4(DWORD* pTarget, DWORD dwIP);
int clibCompareIPv4(DWORD a, DWORD b);
BOOL clibIsLoopbackIPv4(DWORD dwIP);
BOOL clibIsBroadcastIPv4(DWORD dwIP);
BOOL clibIsPrivateIPv4(DWORD dwIP);
BOOL clibIsPublicIPv4(DWORD dwIP);

BOOL clibTextToIPv4Mask(LPCSTR lpszText, DWORD* pIP, DWORD* pMask);
LPSTR clibIPv4MaskToText(DWORD dwIP, DWORD dwMask, LPSTR lpszOut, int nSize);
DWORD clibIPv4AndMask(DWORD dwIP, DWORD dwMask);
void clibIPv4MaskToRange(DWORD dwIP, DWORD dwMask, DWORD* pLow, DWORD* pHigh);
BOOL clibTextToIPv4Range(LPCSTR lpszText, DWORD* pLow, DWORD* pHigh);
BOOL clibIsIPv4InRange(DWORD dwIP, DWORD dwLow, DWORD dwHigh);
DWORD clibIPv4Offset(DWORD dwIP, int nCount);
// High minus low; 0x7FFFFFFF / 0x80000000 when the magnitude needs more than 24 bits.
int clibIPv4Distance(DWORD dwLow, DWORD dwHigh);

// ---- IP values --------------------------------------------------------------------------
CLIB_IP clibIPv4ToIP(DWORD dwIP);
BOOL clibIsIPv4InIP(const CLIB_IP& ip);
// ::1 gives 127.0.0.1, ::a.b.c.d gives a.b.c.d, anything else 0.
DWORD clibIPToIPv4(const CLIB_IP& ip);
BOOL clibIsIPv4MappedIP(const CLIB_IP& ip);
CLIB_IP clibGetSockAddrIP(const sockaddr* pAddr);
CLIB_IP clibGetIP(const void* pStored);
void clibStoreIP(CLIB_IP* pTarget, const CLIB_IP& ip);
// Family 0: IPv4 form for a value holding IPv4, IPv6 otherwise; AF_INET forces IPv4; any
// other family is kept with the IPv6 form. The record needs room for sockaddr_in6.
void clibIPToSockAddr(sockaddr* pAddr, int nFamily, const CLIB_IP& ip, WORD nPort, socklen_t* pnLength);
void clibIPToSockAddrAuto(sockaddr* pAddr, const CLIB_IP& ip, WORD nPort, socklen_t* pnLength);
CLIB_IP clibTextToIP(LPCSTR lpszText);
LPSTR clibIPToText(const CLIB_IP& ip, LPSTR lpszOut, int nSize);
LPSTR clibIPv6ToText(const CLIB_IP& ip, LPSTR lpszOut, int nSize);
LPSTR clibIPToDecimalText(const CLIB_IP& ip, LPSTR lpszOut, int nSize);
int clibCompareIP(const CLIB_IP& a, const CLIB_IP& b);
BOOL clibIsLoopbackIP(const CLIB_IP& ip);
BOOL clibIsIPv6Loopback(const CLIB_IP& ip);
BOOL clibIsBroadcastIP(const CLIB_IP& ip);
BOOL clibIsPrivateIP(const CLIB_IP& ip);
BOOL clibIsPublicIP(const CLIB_IP& ip);
BOOL clibTextToIPMask(LPCSTR lpszText, CLIB_IP* pIP, CLIB_IP* pMask);
LPSTR clibIPMaskToText(const CLIB_IP& ip, const CLIB_IP& mask, LPSTR lpszOut, int nSize);
LPSTR clibIPv6MaskToText(const CLIB_IP& ip, const CLIB_IP& mask, LPSTR lpszOut, int nSize);
CLIB_IP clibIPAndMask(const CLIB_IP& ip, const CLIB_IP& mask);
void clibIPMaskToRange(const CLIB_IP& ip, const CLIB_IP& mask, CLIB_IP* pLow, CLIB_IP* pHigh);
BOOL clibTextToIPRange(LPCSTR lpszText, CLIB_IP* pLow, CLIB_IP* pHigh);
BOOL clibIsIPInRange(const CLIB_IP& ip, const CLIB_IP& low, const CLIB_IP& high);
CLIB_IP clibIPOffset(const CLIB_IP& ip, int nCount);
int clibIPDistance(const CLIB_IP& low, const CLIB_IP& high);

// ---- Machine identifiers ----------------------------------------------------------------
// 12 hex digits, or 17 characters of hex pairs with any separators; zeros otherwise.
void clibTextToMac(LPCSTR lpszText, BYTE mac[6]);
LPSTR clibMacToText(const BYTE mac[6], LPSTR lpszOut, int nSize);
void clibMacFromIPv4(BYTE mac[6], BYTE nTag, DWORD dwIP);
// 0xFF, 0xE0 and four unpredictable bytes.
void clibRandomMac(BYTE mac[6]);
