#pragma once

// The small records of a broker configuration that live only inside a JyConfig.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace etrade {

// One account type offered by the login window.
struct LoginMode {
    std::int32_t zhlx = 8;  // account type code
    std::int32_t hosttype = 0;
    std::string zhdesc;
};

// One branch (sales office) of the broker.
struct Yybs {
    std::int32_t autofill = 0;
    std::int32_t noprefix = 0;
    std::int32_t hosttype = 0;
    std::string yybid;
    std::string yybname;
    std::string yybprefix;
};

// One password-protection mode offered at login.
struct SecureMode {
    std::int32_t ntype = 0;
    std::string sname;
};

// Miscellaneous login options.
struct Misc {
    std::int32_t swapcombo = 0;
    std::int32_t coloryzm = 0;  // non-zero draws the verification code in colour
    std::int32_t zjzhmaxlen = 0;
    std::int32_t mustdigitpwd = 0;
    std::int32_t mustaccountlen = 0;
    std::int32_t maxaccountlen = 0;
    std::int32_t aqfscombo = 0;
    std::int32_t hascxmode = 0;
    std::int32_t nyybweight = 0;
    std::int32_t vipxmb = 0;
    bool bsupportlimitmode = false;
    std::string urlapplyAuthpass;
    std::string urlmodifyAuthpass;
};

// The account-number ranges of one branch: up to ten inclusive ranges, reached only through
// the range operations.
class YybRange {
public:
    static constexpr std::int32_t kMaxRanges = 10;

    std::int32_t id = 0;  // branch number the ranges map to
    std::int32_t nRealNum = 0;  // ranges in use; the filler raises it after storing a range

    // Indexes outside 0..9 are ignored on writing and read as 0.
    void SetStartRange(std::int32_t i, std::int32_t value);
    void SetEndRange(std::int32_t i, std::int32_t value);
    std::int32_t GetStartRange(std::int32_t i) const;
    std::int32_t GetEndRange(std::int32_t i) const;

private:
    static bool inside(std::int32_t i) { return i >= 0 && i < kMaxRanges; }

    std::array<std::int32_t, kMaxRanges> starts_{};
    std::array<std::int32_t, kMaxRanges> ends_{};
};

// The account-to-branch map.
struct Vyyb {
    std::int32_t maxaccountlen = 0;
    std::int32_t mustaccountlen = 0;
    std::int32_t headlen = 0;  // leading account characters compared with the ranges
    std::optional<std::vector<YybRange>> yybrange;
};

// Limits of the login fields.
struct LoginSet {
    std::int32_t buse = 0;
    std::int32_t pwdmaxlength = 0;
    std::int32_t pwdtype = 0;
    std::int32_t authmaxlength = 0;
    std::int32_t authtype = 0;
    std::int32_t maxzhlen = 0;
};

// Network time-outs in seconds; 0 means not configured.
struct NetWorkConfig {
    std::int32_t njobtimeout = 0;
    std::int32_t nconnecttimeout = 0;
};

}  // namespace etrade
