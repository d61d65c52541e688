#pragma once
// The bridge's session types: what each number means (name, drain, cluster, client kind,
// open job, engine class, trade cache). Type 1, 10-999 and negative numbers are no type;
// the numbered families run from 1000, 2000, 3000, 4000 and 5000 (the last one upward), the
// number in the name being the type minus the family's start.

#include <cstdint>
#include <optional>
#include <string>

namespace bridge {

// Which drain a session's events go to.
enum class DrainFamily {
    HQ,  // 0
    TQ,  // 2
    JY5xH,  // 3
    XY5xH,  // 4
    TPJY,  // 5
    TPSer,  // 6
    TPSer2,  // 7
    CTP,  // 8
    ZX,  // 9
    TPMultiJY,  // 1000-1999
    TCMultiJY,  // 2000-2999
    TPSer2Multi,  // 3000-3999
    TPSerMulti,  // 4000-4999
    QorMulti,  // 5000 upward
};

struct SessionTypeRow {
    std::string sessionName;
    DrainFamily family = DrainFamily::HQ;
    // The cluster ConnectSession(type, callback) uses; empty for the types that take the
    // caller's.
    std::string fixedCluster;
    // Client kind 16; types 7 and 3000-3999 use 16 only with long connections, else 64.
    bool kindFollowsLongConnections = false;
    std::string openJob;  // "CTAJob_OpenEx" or "CTAJob_Open"
    std::string className;  // "CT_5X", "CT_CTP" or empty (not set)
    bool tradeCache = false;
};

class SessionTypeTable {
public:
    // Nothing for a number that is no session type.
    static std::optional<SessionTypeRow> Lookup(std::int32_t sessionType);
};

}  // namespace bridge
