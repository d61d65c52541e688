#include "records/gridCellInfoForCache.h"

#include "records/RecordArchive.h"

namespace etrade {
namespace {
constexpr const char* kArrayKey = "gridCellInfoForCacheArray";
}

void gridCellInfoForCache::encodeWithCoder(platform::KeyedArchiver& coder) const {
    if (gridCellInfoArray) encodeRecords(coder, kArrayKey, *gridCellInfoArray);
}

gridCellInfoForCache gridCellInfoForCache::initWithCoder(const platform::KeyedUnarchiver& coder) {
    gridCellInfoForCache holder;
    holder.gridCellInfoArray = decodeOptionalRecords<GridCellInfo>(coder, kArrayKey);
    return holder;
}

}  // namespace etrade
