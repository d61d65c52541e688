#pragma once

#include "records/ConfigRecords.h"
#include "records/GridCellInfo.h"
#include "records/HqParamInfo.h"
#include "records/JyParamInfo.h"
#include "records/StyleParams.h"
#include "records/TradeSite.h"
#include "records/VersionParam.h"
#include "records/ZxLinkInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace etrade {

// One broker configuration as read from the bundle's broker configuration file. Absent
// sections and lists are empty optionals; a text the file does not give is empty.
struct JyConfig {
    std::int32_t qsid = 0;
    bool bfindbesthqSite = true;
    bool bfindbestSite = true;  // ordinary and credit trade lists
    bool bfindbestVipSite = true;
    std::string qsmc;
    std::string classfication;
    std::string qsjc;  // broker code; names the broker's data folder
    std::optional<std::vector<TradeSite>> tradesite;
    std::optional<std::vector<LoginMode>> loginmode;
    std::optional<std::vector<TradeSite>> viptradesite;
    std::optional<std::vector<Yybs>> yybs;
    std::optional<std::vector<SecureMode>> secure;
    std::optional<Misc> pmisc;
    std::optional<Vyyb> vyybs;
    std::optional<LoginSet> loginsets;
    std::optional<NetWorkConfig> network;
    std::optional<std::vector<TradeSite>> hqsite;
    std::string fversion;
    std::string updatetag;
    std::optional<std::vector<TradeSite>> xytradesite;
    std::optional<HqParamInfo> hqParams;
    std::optional<ZxLinkInfo> zxLinks;
    std::optional<JyParamInfo> jyParams;
    std::string assversion;
    std::optional<VersionParam> versionParams;
    std::optional<StyleParams> styleParams;
    std::optional<std::vector<GridCellInfo>> gridCellInfoArray;
    std::string fversion_mac;  // preferred over fversion
    std::string assversion_mac;  // preferred over assversion
    // The https origins ("https://host[:port]") whose pages may call the application.
    std::optional<std::vector<std::string>> webOrigins;
};

}  // namespace etrade
