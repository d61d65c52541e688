#include "records/StockInfo.h"

namespace etrade {

namespace {
// Codes, names and spellings come from fixed-width fields and keep their NUL padding, which
// a property list cannot hold: the archive keeps the text before the first NUL.
std::string beforeNul(const std::string& text) { return text.substr(0, text.find('\0')); }
}  // namespace

void StockInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32("StockInfoSetcode", setcode);
    coder.encodeText("StockInfoGpcode", beforeNul(gpcode));
    coder.encodeText("StockInfoGpname", beforeNul(gpname));
    coder.encodeText("StockInfoGpspell", beforeNul(gpspell));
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
