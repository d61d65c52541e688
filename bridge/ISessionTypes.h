#pragma once
// The bridge's sessions by session type, as the process-wide session map holds them: what
// the machine-information calls need of it. Main thread only.

#include "appcore/ISession.h"

#include <string>

namespace bridge {

class ISessionTypes {
public:
    virtual ~ISessionTypes() = default;
    // The session of the type; null when there is none.
    virtual qor::mobile::ISession* FindSessionOfType(int nType) = 0;
    // The internet address the server reported to the session of the type, else the one
    // stored as the default; GB18030 bytes as the core gives them.
    virtual std::string GetInternetIp(int nType) = 0;
};

}  // namespace bridge
