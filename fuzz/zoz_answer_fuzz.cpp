// An answer to a watch-list sync function as a server may send it (IX text or JSONMIX; the
// first byte picks the function): the reader keeps every field inside its size, and the
// data unpacks into no more than its bound.
#include "userdata/ZozAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kFunctions[] = {"ZOZ:QueryVer", "ZOZ:DownSelfStock", "ZOZ:DownPersonalized",
                                             "ZOZ:UpSelfStock"};
    const int choice = data[0] % 4;
    const std::string field = choice == 1 ? "SelfStock" : choice == 2 ? "Personalized" : "";
    const userdata::ZozAnswer answer = userdata::ReadZozAnswer(
        kFunctions[choice], reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1), field);
    for (const userdata::ZozAnswerRow& row : answer.rows) {
        if (row.strGroupName.size() > 31 || row.strVersion.size() > 127 || row.strDeviceName.size() > 127) std::abort();
        if (row.strRemark.size() > 511 || row.strData.size() > 65534) std::abort();
        std::string plain;
        if (userdata::UnpackZozData(row.strData, 65536, plain) && plain.size() > 65536) std::abort();
    }
    return 0;
}
