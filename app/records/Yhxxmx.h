#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// One bank link of the fund account. The password flags say which passwords a transfer
// needs: 0 none, 1 the fund password, 2 the bank password, 3 both.
struct Yhxxmx {
    std::int32_t nbz = 0;  // currency: 0 renminbi, 1 US dollar, 2 Hong Kong dollar
    std::int32_t nzcmmflag = 0;  // securities to bank
    std::int32_t nzrmmflag = 0;  // bank to securities
    std::int32_t nyemmflag = 0;  // bank balance query
    std::string yhdm;  // bank code
    std::string yhmc;  // bank name
    std::string yhzh;  // bank account
    std::string zjzh;  // fund account of the link

    Yhxxmx deepcopy() const { return *this; }
    std::string GetBzStr() const;

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "Yhxxmx";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static Yhxxmx initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const Yhxxmx&) const = default;
};

}  // namespace etrade
