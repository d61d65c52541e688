/*
 * Reads broker settings from an XML profile into fixed-size structures and works out branches and
 * full account numbers from them. The loaders walk the "ITEM" elements under "Classification";
 * those given a broker number fill the structure only from items whose "QsId" equals it.
 * FindBranchIdByAccount and BuildFullAccount then need just the filled structure, not the profile.
 * Loaders overwrite only what they find, so the caller has to pass a structure with sensible
 * starting values.
 */
#include "bridge/util/BranchProfile.h"

#include "docs/CXMLProfile.h"
#include "docs/CXMLProfileEnumerator.h"
#include "docs/CXMLProfileSection.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace bridge {
namespace {

constexpr int kProfileCodePage = 1252;
// Size of the buffer one attribute is read into, so at most 259 bytes of a value survive.
constexpr int kAttrRoom = 260;
constexpr std::size_t kRangeFieldRoom = 63;
constexpr std::size_t kHeadRoom = 31;
constexpr std::size_t kShortAccountRoom = 30;
constexpr std::size_t kFullAccountRoom = 79;

// The last byte is forced to zero so that building the string cannot run past the buffer. An empty
// value turns into 0 in AttrNumber.
std::string Attr(CXMLProfileSection& section, const char* name) {
    char buffer[kAttrRoom] = {};
    section.GetString(name, buffer, kAttrRoom, "");
    buffer[kAttrRoom - 1] = '\0';
    return buffer;
}

// Leading blanks, an optional sign and the leading digits; clamped to 32 bits.
std::int32_t LeadingNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    // At most one sign is taken: "-12ab" gives -12, while "abc" and "--5" give 0.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Capping at each digit keeps the product far from overflow however long the text is. The
        // cap is one above INT_MAX so that "-2147483648" still comes out exactly.
        value = std::min<long long>(value * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::int32_t AttrNumber(CXMLProfileSection& section, const char* name) { return LeadingNumber(Attr(section, name)); }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Copies at most N - 1 bytes and a terminating zero.
template <std::size_t N>
void CopyTerminated(std::array<char, N>& to, std::string_view from) {
    // Clears the whole array first, so nothing of a longer earlier value stays behind the new one.
    to.fill('\0');
    std::memcpy(to.data(), from.data(), std::min(from.size(), N - 1));
}

// The nth (1-based) ";"-separated field, cut to its room; empty when absent.
std::string_view RangeField(std::string_view text, int number) {
    std::size_t start = 0;
    for (int i = 1; i < number; ++i) {
        const std::size_t next = text.find(';', start);
        if (next == std::string_view::npos) return {};
        start = next + 1;
    }
    // For "1-5;7-9" and number 2 the start is 4 and the field is "7-9". In the last field find
    // returns npos, and substr cuts the oversized count at the end of the text.
    std::string_view field = text.substr(start, text.find(';', start) - start);
    return field.substr(0, kRangeFieldRoom);
}

// Turns "100-199; 300-399" into two inclusive ranges. The first blank field ends the list, so
// "1-5;;7-9" yields one range only. Without a dash the upper bound is 0, which means "500" is
// stored as 500 to 0 and matches no number.
void ReadRanges(std::string_view prefix, BranchMapInfo::MapEntry& entry) {
    entry.rangeCount = 0;
    int number = 1;
    std::string_view field = TrimBlanks(RangeField(prefix, number));
    while (!field.empty() && entry.rangeCount < BranchMapInfo::kMaxRanges) {
        const std::size_t dash = field.find('-');
        const std::string_view low = TrimBlanks(field.substr(0, dash));
        const std::string_view high =
            dash == std::string_view::npos ? std::string_view{} : TrimBlanks(field.substr(dash + 1));
        entry.low[entry.rangeCount] = LeadingNumber(low);
        entry.high[entry.rangeCount] = LeadingNumber(high);
        ++entry.rangeCount;
        field = TrimBlanks(RangeField(prefix, ++number));
    }
}

// Visits the "ITEM" children of a section in document order until the visitor says stop.
void ForEachItem(const CXMLProfileSection& parent, const std::function<bool(CXMLProfileSection&)>& visit) {
    // A missing section simply has no items, so callers need not test for it.
    if (!parent.IsValid()) return;
    CXMLProfileEnumerator items(parent, "ITEM", 0);
    XMLNODE* position = items.GetStartPosition();
    while (position) {
        // Constructing the item is what moves the position on; the loop has no other step.
        CXMLProfileSection item(items, position);
        if (!visit(item)) return;
    }
}

void ForEachBroker(CXMLProfile& profile, const std::function<bool(CXMLProfileSection&)>& visit) {
    CXMLProfileSection root(&profile);
    ForEachItem(CXMLProfileSection(root, "Classification", 0), visit);
}

// Fills the branch arrays from index 0 and stops at their capacity. The count is stored only if a
// branch was found, so a broker without branches leaves the earlier count in place.
void ReadBranches(CXMLProfileSection& broker, BranchMapInfo& info) {
    int count = 0;
    ForEachItem(CXMLProfileSection(broker, "Branch", 0), [&](CXMLProfileSection& item) {
        if (count >= BranchMapInfo::kMaxBranches) return false;
        const std::string id = Attr(item, "ID");
        info.branchIds[count].fill('\0');
        // Keeps at most 6 bytes of the ID. BuildFullAccount bounds its reading by the array size
        // and so does not depend on a terminating zero.
        std::memcpy(info.branchIds[count].data(), id.data(), std::min<std::size_t>(id.size(), 6));
        CopyTerminated(info.branchNames[count], Attr(item, "Name"));
        // An absent or empty value gives a zero character. Only the digit '0' lets
        // BuildFullAccount go ahead for this branch.
        info.branchNoPrefix[count] = Attr(item, "NoPrefix").c_str()[0];
        info.branchHostTypes[count] = AttrNumber(item, "HostType");
        CopyTerminated(info.branchPrefixes[count], Attr(item, "Prefix"));
        ++count;
        return true;
    });
    if (count > 0) info.branchCount = count;
}

// Without a "BranchMap" section the lengths and the map stay as they were. The entries keep
// document order, which decides the winner when ranges overlap.
void ReadMap(CXMLProfileSection& broker, BranchMapInfo& info) {
    CXMLProfileSection map(broker, "BranchMap", 0);
    if (!map.IsValid()) return;
    info.mustAccountLen = AttrNumber(map, "MUSTACCOUNTLEN");
    info.headLen = AttrNumber(map, "HEADLEN");
    int count = 0;
    ForEachItem(CXMLProfileSection(map, "yybs", 0), [&](CXMLProfileSection& item) {
        if (count >= BranchMapInfo::kMaxMapEntries) return false;
        BranchMapInfo::MapEntry& entry = info.map[count];
        // The cast keeps the low 16 bits, so an ID of 65537 would become 1.
        entry.id = static_cast<std::uint16_t>(AttrNumber(item, "ID"));
        entry.hostType = static_cast<std::int16_t>(AttrNumber(item, "HostType"));
        ReadRanges(Attr(item, "Prefix"), entry);
        ++count;
        return true;
    });
    if (count > 0) info.mapCount = count;
}

// The walk goes on after a match, so if two brokers share the number, the later one writes over
// the earlier from index 0.
void ReadBranchMap(CXMLProfile& profile, BranchMapInfo& info, int brokerId) {
    ForEachBroker(profile, [&](CXMLProfileSection& broker) {
        if (AttrNumber(broker, "QsId") != brokerId) return true;
        ReadBranches(broker, info);
        ReadMap(broker, info);
        return true;
    });
}

}  // namespace

// False means that the profile did not load. True does not promise that the broker was found; in
// that case the structure is unchanged.
bool LoadBranchMapInfo(const std::string& profilePath, BranchMapInfo& info, int brokerId) {
    CXMLProfile profile("ProfileOfSystem", kProfileCodePage, TRUE, 0);
    if (!profile.LoadFile(profilePath.c_str(), kProfileCodePage)) return false;
    ReadBranchMap(profile, info, brokerId);
    return true;
}

bool LoadBranchMapInfoFromText(std::string_view profileText, BranchMapInfo& info, int brokerId) {
    // The load call takes its length as an int, so a longer text is refused before the cast could
    // cut it.
    if (profileText.size() > static_cast<std::size_t>(INT_MAX)) return false;
    CXMLProfile profile("ProfileOfSystem", kProfileCodePage, TRUE, 0);
    if (!profile.LoadBuffer(profileText.data(), static_cast<int>(profileText.size()), kProfileCodePage)) return false;
    ReadBranchMap(profile, info, brokerId);
    return true;
}

// Reads the first headLen characters as a number and returns the ID of the first entry with a
// range around it, or -1. With headLen 3, "12345678" gives 123, which falls into 100 to 199. A
// head length of 0 or less gives the number 0.
int FindBranchIdByAccount(const BranchMapInfo& info, std::string_view account) {
    const std::size_t headLen = info.headLen > 0 ? static_cast<std::size_t>(info.headLen) : 0;
    const std::int32_t number = LeadingNumber(account.substr(0, std::min(headLen, kHeadRoom)));
    // The counts are clamped here as well, so a structure filled by other means cannot lead the
    // loops past the arrays.
    const int entries = std::clamp(info.mapCount, 0, BranchMapInfo::kMaxMapEntries);
    for (int e = 0; e < entries; ++e) {
        const BranchMapInfo::MapEntry& entry = info.map[e];
        const int ranges = std::clamp(entry.rangeCount, 0, BranchMapInfo::kMaxRanges);
        for (int r = 0; r < ranges; ++r) {
            if (entry.low[r] <= number && number <= entry.high[r]) return entry.id;
        }
    }
    return -1;
}

// Joins prefix, zeros and short account to the wanted length: "12" and "345" at length 8 give
// "12000345". All checks come before the first write, so the output buffer is untouched when the
// result is false.
bool BuildFullAccount(const BranchMapInfo& info, int branchIndex, int wantedLength, int accountKind,
                      std::string_view shortAccount, char* out, int outSize) {
    if (wantedLength <= 0 || (accountKind != 8 && accountKind != 9)) return false;
    if (branchIndex < 0 || branchIndex >= std::min(info.branchCount, BranchMapInfo::kMaxBranches)) return false;
    if (!out || outSize <= 0) return false;
    const auto& ownPrefix = info.branchPrefixes[branchIndex];
    std::string prefix(ownPrefix.data(), strnlen(ownPrefix.data(), ownPrefix.size()));
    // The branch ID stands in when the branch has no prefix of its own.
    if (prefix.empty()) {
        const auto& id = info.branchIds[branchIndex];
        prefix.assign(id.data(), strnlen(id.data(), id.size()));
    }
    // The cut comes before the length check, so digits beyond the first 30 count neither there nor
    // in the result.
    shortAccount = shortAccount.substr(0, kShortAccountRoom);
    if (shortAccount.empty() || prefix.empty()) return false;
    // Also protects the fill below: the subtraction is unsigned and would wrap to a huge count if
    // the parts were longer than the wanted length.
    if (static_cast<std::size_t>(wantedLength) < prefix.size() + shortAccount.size()) return false;
    if (info.branchNoPrefix[branchIndex] != '0') return false;
    std::string full = prefix;
    full.append(static_cast<std::size_t>(wantedLength) - prefix.size() - shortAccount.size(), '0');
    full.append(shortAccount);
    // The result is cut to 79 characters and then to the caller's buffer, always with a
    // terminating zero. The return value is true even when characters were dropped.
    full.resize(std::min(full.size(), kFullAccountRoom));
    const std::size_t copied = std::min(full.size(), static_cast<std::size_t>(outSize) - 1);
    std::memcpy(out, full.data(), copied);
    out[copied] = '\0';
    return true;
}

// Follows the branch loader: modes beyond the capacity are ignored, a later broker with the same
// number overwrites, and without any mode the old count stays. True only tells that the file
// loaded.
bool LoadLoginModeInfo(const std::string& profilePath, LoginModeInfo& info, int brokerId) {
    CXMLProfile profile("ProfileOfSystem", kProfileCodePage, TRUE, 0);
    if (!profile.LoadFile(profilePath.c_str(), kProfileCodePage)) return false;
    ForEachBroker(profile, [&](CXMLProfileSection& broker) {
        if (AttrNumber(broker, "QsId") != brokerId) return true;
        int count = 0;
        ForEachItem(CXMLProfileSection(broker, "LoginMode", 0), [&](CXMLProfileSection& item) {
            if (count >= LoginModeInfo::kMaxModes) return false;
            LoginModeInfo::Mode& mode = info.modes[count];
            mode.accountType = AttrNumber(item, "AccountType");
            CopyTerminated(mode.prompt, Attr(item, "Prompt"));
            CopyTerminated(mode.hostType, Attr(item, "HostType"));
            ++count;
            return true;
        });
        if (count > 0) info.count = count;
        return true;
    });
    return true;
}

bool LoadClassificationInfo(const std::string& profilePath, ClassificationInfo& info) {
    CXMLProfile profile("ProfileOfSystem", kProfileCodePage, TRUE, 0);
    if (!profile.LoadFile(profilePath.c_str(), kProfileCodePage)) return false;
    int count = 0;
    ForEachBroker(profile, [&](CXMLProfileSection& item) {
        // Unlike the loaders above, this one takes each broker without comparing numbers, so
        // returning false at the capacity ends the whole walk and keeps the first ones in file
        // order.
        if (count >= ClassificationInfo::kMaxBrokers) return false;
        ClassificationInfo::Broker& broker = info.brokers[count];
        CopyTerminated(broker.name, Attr(item, "ClassificationName"));
        CopyTerminated(broker.tag, Attr(item, "QsTag"));
        broker.qsId = AttrNumber(item, "QsId");
        CopyTerminated(broker.shortName, Attr(item, "QsJc"));
        broker.hqSite = AttrNumber(item, "HQSite");
        broker.ptjySite = AttrNumber(item, "PtjySite");
        broker.xyjySite = AttrNumber(item, "XyjySite");
        broker.qhjySite = AttrNumber(item, "QhjySite");
        broker.otcjySite = AttrNumber(item, "OTCjySite");
        broker.mustTXMM = AttrNumber(item, "MustTXMM");
        broker.mustDTKL = AttrNumber(item, "MustDTKL");
        broker.zjzhMaxLen = AttrNumber(item, "ZJZHMaxLen");
        ++count;
        return true;
    });
    if (count > 0) info.count = count;
    return true;
}

}  // namespace bridge
