// An upload answer of the cloud sync as a server may send it: "SHARE:clouddata" as IX text
// or JSONMIX, or the incremental "PData.SynchCloud", always read as JSONMIX (the first byte
// picks which). Every field stays inside its room.
#include "userdata/CloudAnswerReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool incremental = (data[0] & 1) != 0;
    const userdata::CloudDetailAnswer answer = userdata::ReadCloudAnswer(
        incremental ? "PData.SynchCloud" : "SHARE:clouddata", reinterpret_cast<const char*>(data + 1),
        static_cast<int>(size - 1), incremental, incremental ? userdata::kCloudIncContentRoom : 1);
    if (answer.strMessage.size() > 63) std::abort();
    for (const userdata::CloudDetailRow& row : answer.rows) {
        if (row.strDataID.size() > 63 || row.strVersion.size() > 31 || row.strVerson.size() > 31) std::abort();
        if (row.strContent.size() >= userdata::kCloudIncContentRoom) std::abort();
    }
    return 0;
}
