#pragma once
// The names of the job classes callers may create, in the order CreateJob searches them.
// The patch, download and publish jobs are made by the engine itself and are not listed.

#include "clib/ClibTypes.h"
#include "zediv/CRTObject.h"

#include <span>

namespace qor::zediv {

std::span<const LPCSTR> JobClassNames();
// The position of the name in the table, or -1.
int FindJobClass(LPCSTR lpszName);
// The class record of the table's entry at that position; null while that class is not built.
const CRTClass* JobClassRecord(int nIndex);

}  // namespace qor::zediv
