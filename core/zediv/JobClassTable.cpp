/*
 * Maps job class names to table positions and positions to class records. A caller's name goes
 * through FindJobClass to an index, and JobClassRecord turns that index into a record by comparing
 * names again, first among the classes linked in here and then among those registered as
 * extensions. The position in kJobClasses is thus the key that ties the functions together, while
 * the order of kBuilt carries no meaning.
 */
#include "zediv/JobClassTable.h"

#include "zediv/CTAJob_5xh.h"
#include "zediv/CTAJob_5xhKeepAlive.h"
#include "zediv/CTAJob_CheckACC.h"
#include "zediv/CTAJob_Close.h"
#include "zediv/CTAJob_HeartBeat.h"
#include "zediv/CTAJob_InetSSLShake.h"
#include "zediv/CTAJob_InetTQL.h"
#include "zediv/CTAJob_InetTouch.h"
#include "zediv/CTAJob_Open.h"
#include "zediv/CTAJob_OpenEx.h"
#include "zediv/CTAJob_Pushing.h"
#include "zediv/CTAJob_PushingX7.h"
#include "zediv/CTAJob_RAW.h"
#include "zediv/CTAJob_RPCConnect.h"
#include "zediv/CTAJob_RPCInvoke.h"
#include "zediv/CTAJob_Redirect.h"
#include "zediv/CTAJob_TFSDelete.h"
#include "zediv/CTAJob_TFSDownLoad.h"
#include "zediv/CTAJob_TFSDownLoadEx.h"
#include "zediv/CTAJob_TFSUpLoad.h"
#include "zediv/CTAJob_TFSUpLoadEx.h"
#include "zediv/CTAJob_Time.h"
#include "zediv/CTAJob_Version.h"
#include "zediv/EngineExtensions.h"

#include <cstring>

namespace qor::zediv {

namespace {

// clang-format off
constexpr LPCSTR kJobClasses[] = {
    "CTAJob_Open", "CTAJob_HeartBeat", "CTAJob_Pushing", "CTAJob_Close", "CTAJob_CloseEx", "CTAJob_Closed",
    "CTAJob_RAW", "CTAJob_OpenEx", "CTAJob_OpenRPCEx", "CTAJob_InetTouch", "CTAJob_InetSSLShake", "CTAJob_InetTQL",
    "CTAJob_InetTJS", "CTAJob_IX", "CTAJob_Redirect", "CTAJob_Version", "CTAJob_PushingX7ByRoute",
    "CTAJob_PushingX7ByRoam", "CTAJob_PushingX7ByChain", "CTAJob_CheckACC", "CTAJob_RPCInvoke", "CTAJob_RPCTouch",
    "CTAJob_RPCSessionKey", "CTAJob_RPCLogin", "CTAJob_TFSUpLoad", "CTAJob_TFSUpLoadEx", "CTAJob_TFSDownLoad",
    "CTAJob_TFSDownLoadEx", "CTAJob_TFSDelete", "CTAJob_Time", "CTAJob_Null", "CTAJob_5xhKeepAlive",
    "CTAJob_5xhSSLTouch", "CTAJob_5xhSSLShake", "CTAJob_5xHttp", "CTAJob_TCV5_Login", "CTAJob_TCV5_RawCall",
    "CTAJob_TCV5_SimpCall", "CTAJob_TCV5_FuncCall", "CTAJob_TCV5_MultiPageCall", "CTAJob_TCV5_Login_MOBIX",
    "CTAJob_TCV5_SimpCall_MOBIX", "CTAJob_TCV5_MOBIX", "CTAJob_TCV5_MultiPageMOBIX",
};
// clang-format on

// The classes built so far; each is found by its record's name.
const CRTClass* const kBuilt[] = {
    RTCLASS(CTAJob_Open),
    RTCLASS(CTAJob_InetTouch),
    RTCLASS(CTAJob_InetSSLShake),
    RTCLASS(CTAJob_InetTQL),
    RTCLASS(CTAJob_InetTJS),
    RTCLASS(CTAJob_IX),
    RTCLASS(CTAJob_CheckACC),
    RTCLASS(CTAJob_5xhKeepAlive),
    RTCLASS(CTAJob_5xhSSLTouch),
    RTCLASS(CTAJob_5xhSSLShake),
    RTCLASS(CTAJob_5xHttp),
    RTCLASS(CTAJob_HeartBeat),
    RTCLASS(CTAJob_Close),
    RTCLASS(CTAJob_CloseEx),
    RTCLASS(CTAJob_Closed),
    RTCLASS(CTAJob_RAW),
    RTCLASS(CTAJob_Redirect),
    RTCLASS(CTAJob_Version),
    RTCLASS(CTAJob_RPCTouch),
    RTCLASS(CTAJob_RPCSessionKey),
    RTCLASS(CTAJob_RPCLogin),
    RTCLASS(CTAJob_RPCInvoke),
    RTCLASS(CTAJob_Time),
    RTCLASS(CTAJob_Null),
    RTCLASS(CTAJob_Pushing),
    RTCLASS(CTAJob_PushingX7ByRoute),
    RTCLASS(CTAJob_PushingX7ByRoam),
    RTCLASS(CTAJob_PushingX7ByChain),
    RTCLASS(CTAJob_TFSDelete),
    RTCLASS(CTAJob_TFSDownLoad),
    RTCLASS(CTAJob_TFSDownLoadEx),
    RTCLASS(CTAJob_TFSUpLoadEx),
    RTCLASS(CTAJob_TFSUpLoad),
    RTCLASS(CTAJob_OpenEx),
    RTCLASS(CTAJob_OpenRPCEx),
};

}  // namespace

// The span views a constant array, so it stays valid for the whole run and its indexes are the
// ones JobClassRecord takes.
std::span<const LPCSTR> JobClassNames() { return kJobClasses; }

// A class needs its name in kJobClasses to be reachable here; an entry in kBuilt or a registration
// alone has no index.
const CRTClass* JobClassRecord(int nIndex) {
  // The negative test comes first because the cast would turn -1 into a huge size. It also lets
  // the -1 of a failed FindJobClass be passed straight in, giving null.
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= std::size(kJobClasses)) return nullptr;
  for (const CRTClass* pClass : kBuilt) {
    // Compared by name because the two tables are ordered differently: CTAJob_InetTouch is at 9 in
    // kJobClasses but at 1 in kBuilt.
    if (std::strcmp(pClass->lpszClassName, kJobClasses[nIndex]) == 0) return pClass;
  }
  // Classes of libraries above the engine (the TC calls) are registered at start-up.
  return extensions::FindJobClass(kJobClasses[nIndex]);
}

// The match is exact and case-sensitive: "CTAJob_OpenEx" gives 7, not the 0 of "CTAJob_Open", and
// "ctajob_open" gives -1.
int FindJobClass(LPCSTR lpszName) {
  if (lpszName == nullptr) return -1;
  for (size_t i = 0; i < std::size(kJobClasses); ++i) {
    if (std::strcmp(kJobClasses[i], lpszName) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace qor::zediv
