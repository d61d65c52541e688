// A group index "blockset.cfg" as another system or a damaged disk may leave it: the record
// readers stay inside the bytes and de-duplication leaves records with unique codes, whole
// ones when it changed anything.
#include "userdata/BlockIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string index(reinterpret_cast<const char*>(data), size);
    const size_t records = userdata::BlockRecordCount(index);
    for (size_t i = 0; i <= records; ++i) {
        if (userdata::BlockRecordTitle(index, i).size() > userdata::kBlockTextField) std::abort();
        if (userdata::BlockRecordCode(index, i).size() > userdata::kBlockTextField) std::abort();
    }
    const std::string before = index;
    const bool changed = userdata::DedupBlockRecords(index);
    // Changed: whole records only; unchanged: the bytes as they were.
    if (changed ? index.size() % userdata::kBlockRecordSize != 0 || index.size() > size : index != before) std::abort();
    std::set<std::string> codes;
    for (size_t i = 0; i < userdata::BlockRecordCount(index); ++i)
        if (!codes.insert(userdata::BlockRecordCode(index, i)).second) std::abort();
    if (userdata::DedupBlockRecords(index)) std::abort();
    return 0;
}
