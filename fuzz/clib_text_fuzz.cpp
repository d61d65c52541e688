// Texts from peers and files read by the runtime library's number, date and profile readers.
#include "clib/ClibDateTime.h"
#include "clib/ClibNumberText.h"
#include "clib/IProfileSection.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    clibParseGmtText(s);
    clibParseGmtTextTokens(s);
    clibTextToTime(s);
    clibParseDateNumber(s);
    clibParseTimeNumber(s);
    DWORD d = 0, t = 0;
    clibParseBuildDate(s, &d);
    clibParseBuildTime(s, &t);
    char out[32];
    clibBuildStampText(s, s, out, sizeof(out));
    clibTextToColor(s);
    clibParseVersion(s);
    int ints[8];
    clibParseIntList(s, ints, 8);
    LONG longs[8];
    clibParseLongList(s, longs, 8);
    clibStrToLong(s);
    clibStrToInt64(s);
    clibStrToUInt64(s);
    clibHexToDWORD(s, static_cast<int>(size));
    clibTextToRect(s);
    clibTextToBool(s);
    clib::profile::ReadHexOrSigned(s);
    clib::profile::ReadSigned(s);
    clib::profile::ReadWide(s, true);
    clib::profile::ReadPointer(s);
    return 0;
}
