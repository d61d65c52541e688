#pragma once
// Log texts (GBK) that several data services write alike, so that one search of the log finds
// every service that turned an option key down.

#include "clib/ClibTypes.h"

namespace servicelog {

// An option key the service does not know: the key.
constexpr LPCSTR kKeyUnsupported = "\xb2\xbb\xd6\xa7\xb3\xd6Key-->%s";  // 不支持Key-->%s
// The same with the service's name after the key.
constexpr LPCSTR kKeyUnsupportedBy = "\xb2\xbb\xd6\xa7\xb3\xd6Key-->%s(%s)";  // 不支持Key-->%s(%s)

}  // namespace servicelog
