// A download or version answer of the cloud sync as a server may send it (IX text or
// JSONMIX; the first byte picks the function): every field stays inside its room, and the
// rows' data merges into a group file without growing past the two inputs.
#include "userdata/CloudAnswerReader.h"
#include "userdata/CloudSyncLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool version = (data[0] & 1) != 0;
    const userdata::CloudDetailAnswer answer = userdata::ReadCloudAnswer(
        version ? "SHARE:querycloudver" : "SHARE:queryclouddetail", reinterpret_cast<const char*>(data + 1),
        static_cast<int>(size - 1), false, userdata::kCloudContentRoom);
    if (answer.strMessage.size() > 63) std::abort();
    for (const userdata::CloudDetailRow& row : answer.rows) {
        if (row.strContent.size() >= userdata::kCloudContentRoom || row.strDataID.size() > 63) std::abort();
        if (row.strVersion.size() > 31 || row.strTitle.size() > 63 || row.strExplain.size() > 255) std::abort();
        if (row.strCloudDate.size() > 31) std::abort();
        std::string local = row.strTitle;
        userdata::MergeBlockLines(row.strContent, local);
        if (local.size() > row.strTitle.size() + row.strContent.size() * 2 + 4) std::abort();
    }
    return 0;
}
