#pragma once
// The class names of the engine jobs the services create and recognise ("ObjClsName"): the
// engine and its peers know the jobs by these texts, so they are kept byte for byte.

#include "clib/ClibTypes.h"

namespace jobclass {

// A quote request sent on to a server by function number ("ReqNo").
constexpr LPCSTR kRedirect = "CTAJob_Redirect";
// A request to a named information function ("Name").
constexpr LPCSTR kInetTQL = "CTAJob_InetTQL";

}  // namespace jobclass
