#pragma once
// Host names and addresses as the framework's 16-byte IP values (IPv4 as ::a.b.c.d).

#include "clib/ClibAddress.h"

// The numeric text, or with bAllowLookup a name look-up (first result). A failed look-up
// gives the all-ones value, a non-numeric text without look-up the zero value. *pbIPv6 is
// set for a text containing ':' and for a name that resolved to an IPv6 address.
CLIB_IP ResolveHostAddr(LPCSTR lpszHost, BOOL bAllowLookup, BOOL* pbIPv6);
CLIB_IP ResolveHostAddrV(LPCSTR lpszHost, BOOL bAllowLookup);
// True for the zero and the all-ones value: "not numeric and not resolved".
BOOL IsUnresolvedIP(const CLIB_IP& ip);
BOOL GetHostAddr(CLIB_IP* pIP);
BOOL IsLocalAddress(LPCSTR lpszAddress);
BOOL HasIPv4Address();
BOOL HasIPv6Address();
