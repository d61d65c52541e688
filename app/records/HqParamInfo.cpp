#include "records/HqParamInfo.h"

#include "records/RecordArchive.h"

#include <algorithm>

namespace etrade {

HqParamInfo HqParamInfo::deepcopy() const {
    HqParamInfo copy = *this;
    copy.njylockspan = std::max(njylockspan, 1);
    return copy;
}

void HqParamInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    const HqParamInfo& params = *this;
    coder.encodeBool("HqParamInfobautocheckfast", params.bautocheckfast);
    coder.encodeBool("HqParamInfobautorefreshhq", params.bautorefreshhq);
    coder.encodeInt32("HqParamInfonhqrefreshspan", params.nhqrefreshspan);
    coder.encodeInt32("HqParamInfonsortrefreshspan", params.nsortrefreshspan);
    coder.encodeInt32("HqParamInfonfontsize", params.nfontsize);
    coder.encodeInt32("HqParamInfonjylockspan", params.njylockspan);
    coder.encodeText("HqParamInfostrversion", params.strversion);
}

HqParamInfo HqParamInfo::initWithCoder(const platform::KeyedUnarchiver& coder) {
    HqParamInfo params;
    params.bautocheckfast = coder.decodeBool("HqParamInfobautocheckfast");
    params.bautorefreshhq = coder.decodeBool("HqParamInfobautorefreshhq");
    params.nhqrefreshspan = coder.decodeInt32("HqParamInfonhqrefreshspan");
    params.nsortrefreshspan = coder.decodeInt32("HqParamInfonsortrefreshspan");
    params.nfontsize = coder.decodeInt32("HqParamInfonfontsize");
    params.njylockspan = std::max(coder.decodeInt32("HqParamInfonjylockspan"), 1);
    params.strversion = coder.decodeText("HqParamInfostrversion");
    return params;
}

}  // namespace etrade
