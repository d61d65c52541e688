/*
 * Turns a session type number into the row that tells how to open and drain that session. Numbers
 * below 1000 go through a switch over the single sessions; the others are matched against a table
 * of numbered families, whose settings are copied into a row named by prefix and offset. Nothing
 * is kept between calls, so the caller owns the row it gets.
 */
#include "bridge/SessionTypeTable.h"

#include <string>

namespace bridge {

namespace {

constexpr const char* kOpenEx = "CTAJob_OpenEx";
constexpr const char* kOpen = "CTAJob_Open";

// Leaves kindFollowsLongConnections and tradeCache at their default false; types 5 and 7 switch on
// the one they need afterwards.
SessionTypeRow SingleRow(const char* name, DrainFamily family, const char* cluster, const char* openJob,
                         const char* className) {
    SessionTypeRow row;
    row.sessionName = name;
    row.family = family;
    row.fixedCluster = cluster;
    row.openJob = openJob;
    row.className = className;
    return row;
}

// Negative numbers come here too and end in the default branch, together with 1 and 10 to 999.
std::optional<SessionTypeRow> SingleSession(std::int32_t sessionType) {
    switch (sessionType) {
    case 0: return SingleRow("HQSession", DrainFamily::HQ, "100", kOpenEx, "");
    case 2: return SingleRow("TQSession", DrainFamily::TQ, "101", kOpenEx, "");
    case 3: return SingleRow("JY5xHSession", DrainFamily::JY5xH, "102", kOpen, "CT_5X");
    case 4: return SingleRow("XY5xHSession", DrainFamily::XY5xH, "103", kOpen, "CT_5X");
    case 5: {
        SessionTypeRow row = SingleRow("TPJYSession", DrainFamily::TPJY, "202", kOpenEx, "");
        row.tradeCache = true;
        return row;
    }
    case 6: return SingleRow("TPSerSession", DrainFamily::TPSer, "", kOpenEx, "");
    case 7: {
        SessionTypeRow row = SingleRow("TPSer2Session", DrainFamily::TPSer2, "", kOpenEx, "");
        row.kindFollowsLongConnections = true;
        return row;
    }
    case 8: return SingleRow("CTPSession", DrainFamily::CTP, "203", kOpen, "CT_CTP");
    case 9: return SingleRow("ZXSession", DrainFamily::ZX, "500", kOpenEx, "");
    default: return std::nullopt;
    }
}

// One numbered family: sessions named after the family with the type's offset from its start.
struct NumberedFamily {
    std::int32_t start;
    const char* prefix;
    DrainFamily family;
    const char* openJob;
    const char* className;
    bool kindFollowsLongConnections;
    bool tradeCache;
};

// Rows are filled by position: the two flags at the end are kindFollowsLongConnections, then
// tradeCache, and a swap would still compile. The open-ended family must stay last, because Lookup
// gives the last row no upper bound.
constexpr NumberedFamily kNumberedFamilies[] = {
    {1000, "TPMultiJYSession", DrainFamily::TPMultiJY, kOpenEx, "", false, true},
    {2000, "TCMultiJYSession", DrainFamily::TCMultiJY, kOpen, "CT_5X", false, false},
    {3000, "TPSer2MultiSession", DrainFamily::TPSer2Multi, kOpenEx, "", true, false},
    {4000, "TPSerMultiSession", DrainFamily::TPSerMulti, kOpenEx, "", false, false},
    {5000, "QorMultiSession", DrainFamily::QorMulti, kOpenEx, "", false, false},
};

constexpr std::int32_t kFamilyWidth = 1000;

}  // namespace

std::optional<SessionTypeRow> SessionTypeTable::Lookup(std::int32_t sessionType) {
    if (sessionType < 1000) return SingleSession(sessionType);
    for (const NumberedFamily& numbered : kNumberedFamilies) {
        // The last family runs upward without end.
        const bool last = &numbered == &kNumberedFamilies[std::size(kNumberedFamilies) - 1];
        // Type 3007 is past the first two families, which end before 2000 and 3000, so the third
        // takes it as "TPSer2MultiSession7". Type 7500 reaches the last row, which has no end, and
        // becomes "QorMultiSession2500".
        if (sessionType < numbered.start || (!last && sessionType >= numbered.start + kFamilyWidth)) continue;
        SessionTypeRow row;
        row.sessionName = numbered.prefix + std::to_string(sessionType - numbered.start);
        row.family = numbered.family;
        row.kindFollowsLongConnections = numbered.kindFollowsLongConnections;
        row.openJob = numbered.openJob;
        row.className = numbered.className;
        row.tradeCache = numbered.tradeCache;
        return row;
    }
    return std::nullopt;
}

}  // namespace bridge
