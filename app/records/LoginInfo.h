#pragma once

#include "foundation/KeyedArchiver.h"

#include "records/ConfigRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

// The last trade login, remembered for the next start.
struct LoginInfo {
    bool bsavezh = true;  // the save-account box was ticked
    std::int32_t naqfs = 0;  // security mode: ntype of the chosen SecureMode
    std::int32_t m_loginWtType = 8;  // account type: zhlx of the chosen LoginMode, 9 for none
    std::string m_rawzjzh;  // the account as typed; empty when not saved
    std::string m_rawbranchid;  // branch id followed by branch name
    std::string m_strzhlx;  // account-type label shown at the last login

    // An absent text stays empty in the copy; it never turns into a visible placeholder.
    LoginInfo deepcopy() const { return *this; }
    void releasecontent() {}

    // A label for the remembered account: market or account kind, a blank and the account.
    // With type 9 the argument 16 selects the card-number label.
    std::string GetZhDescribe(std::int32_t n) const;

    // The account in a text the login window showed: the label in brackets it puts after a
    // remembered account ("10000001(资金账号)") is not part of it, however often it was
    // added, and goes whole when it holds brackets itself ("10000001(信用账号(融资融券))").
    // Accounts are letters and digits, so a bracket never belongs to one.
    static std::string accountWithoutLabel(std::string_view shown);

    // Keyed archiving (see records/RecordArchive.h). An account stored with its label (as
    // logins once did) reads without it.
    static constexpr const char* kArchiveClass = "LoginInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static LoginInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const LoginInfo&) const = default;
};

// The remembered accounts, in the order they were added.
struct MultizhLogininfo {
    std::vector<LoginInfo> zhinfos;

    void releasezhinfos() { zhinfos.clear(); }
    void releasezhinfos2() { zhinfos.clear(); }

    // An entry of the same account type and account is in the list.
    bool holds(const LoginInfo& info) const;
    // Position of the first entry with the same account type and account; 0 when none
    // matches (as for a match at the front). An empty account matches nothing.
    std::int32_t getIndex(const LoginInfo* info) const;
    // Position of the first entry with this account and, when a login mode is given, its
    // account type; 0 when none matches.
    std::int32_t getIndex(const std::string* account, const LoginMode* mode) const;

    // Keyed archiving (see records/RecordArchive.h). Entries that read as the same account
    // once their labels are dropped are one: the first is kept.
    static constexpr const char* kArchiveClass = "MultizhLogininfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static MultizhLogininfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const MultizhLogininfo&) const = default;
};

}  // namespace etrade
