#pragma once
// Limit-up and limit-down prices of a security from its code, name, market and previous
// close. The steps are rounded to the tick in a fixed mix of single and double precision
// that is part of the result, so the file is built without fused multiply-add. Stateless.

#include "clib/ClibTypes.h"

// The security class of a code on a market (0 Shenzhen, 1 Shanghai, other markets 10).
short GetDZTCodeType(int nMarket, LPCSTR lpszCode);

// The limit price (direction 1 up, 0 down) with the given number of decimals (3, otherwise
// 2); 0 when the security has none.
float CalcDZTPrice(LPCSTR lpszCode, LPCSTR lpszName, int nMarket, int nDirection, int nPrecision, float fPrevClose);
