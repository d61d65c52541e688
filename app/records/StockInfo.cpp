#include "records/StockInfo.h"

namespace etrade {

void StockInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32("StockInfoSetcode", setcode);
    coder.encodeText("StockInfoGpcode", gpcode);
    coder.encodeText("StockInfoGpname", gpname);
    coder.encodeText("StockInfoGpspell", gpspell);
}

StockInfo StockInfo::initWithCoder(const platform::KeyedUnarchiver& coder) {
    StockInfo info;
    info.setcode = coder.decodeInt32("StockInfoSetcode");
    info.gpcode = coder.decodeText("StockInfoGpcode");
    info.gpname = coder.decodeText("StockInfoGpname");
    info.gpspell = coder.decodeText("StockInfoGpspell");
    return info;
}

}  // namespace etrade
