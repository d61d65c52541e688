#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// One fund product.
struct JjdmInfo {
    std::int32_t njjbs = 0;  // product flag the product list colours rows by
    float zdcyfe = 0;  // minimum holding in shares
    double zgshfe = 0;  // maximum redemption in shares
    float jjjz = 0;  // net value per share
    float grzdsgje = 0;  // minimum subscription, individuals
    float frzdsgje = 0;  // minimum subscription, institutions
    std::int32_t njjjyzt = 0;  // 0 open for subscription, 1 in its offering period
    std::string jjgsdm;  // company code
    std::string jjdm;  // product code
    std::string jjmc;  // product name
    std::string jjjyzt;  // trading state as text

    JjdmInfo deepcopy() const { return *this; }
    // "code name(state)" and "code name".
    std::string GetJjDescribe() const { return jjdm + " " + jjmc + "(" + jjjyzt + ")"; }
    std::string GetJjDescribe2() const { return jjdm + " " + jjmc; }

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "JjdmInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static JjdmInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const JjdmInfo&) const = default;
};

}  // namespace etrade
