// Answers of the package list query as a server may send them (IX text, or JSONMIX when it
// starts with "[["): every text must stay within its field's width, and a refused answer
// carries no rows.
//
//   [answer bytes]
#include "services/UpgradeItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const UpgradeQueryAnswer answer = ReadUpgradeQueryAnswer(data, size);
    if (answer.nReturnNo != 0 && !answer.rows.empty()) std::abort();
    if (answer.message.size() > 127) std::abort();
    for (const UpgradeItem& item : answer.rows) {
        if (item.PKGName.size() > UpgradeItem::kNameWidth) std::abort();
        if (item.PKGFileName.size() > UpgradeItem::kFileNameWidth) std::abort();
        if (item.UnZipPath.size() > UpgradeItem::kUnZipPathWidth) std::abort();
        if (item.PKGMD5.size() > UpgradeItem::kMD5Width) std::abort();
        if (item.PKGSign.size() > UpgradeItem::kSignWidth) std::abort();
    }
    return 0;
}
