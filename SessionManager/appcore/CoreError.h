#pragma once
// The error table the core and the session manager share: codes and their GBK texts, looked
// up by the magnitude of an index. Constant data; safe from any thread.

#include "clib/ClibTypes.h"

// The text of row |nIndex|; any index beyond the table (INT_MIN included) gives row 5,
// "no such error".
LPCSTR CoreErrorText(int nIndex);
// The code of row |nIndex|; any other index is returned without its sign (INT_MIN as it is).
int CoreErrorCode(int nIndex);
