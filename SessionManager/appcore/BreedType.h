#pragma once
// Security-type classification: the breed-type word of a market number and a code ("AGG",
// "KZZ", "HKGG" ...), the word after the aliases of CBreedTypeMap, a market's two-letter
// short name and its market group. Stateless apart from the alias table; any thread.

#include "clib/ClibTypes.h"

#include <string>

// Null for a null code; otherwise a static word, "NONE" for markets without types.
LPCSTR ClassifyBreedType(short nMarket, LPCSTR lpszCode);
// The classified word, replaced by its alias when the process-wide table has one; "" for a
// null code.
std::string GetBreedTypeStr(short nMarket, LPCSTR lpszCode);
// Two-letter short name of markets 4 to 102, "NONE" for the others.
LPCSTR GetMarketShortName(short nMarket);
// Market group of markets 0 to 102 (the code is not used); 0 for the others.
UINT GetBigMarketType(short nMarket, LPCSTR lpszCode);
