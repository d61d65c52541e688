#pragma once
// The check-user ("ACL.checkuser") requests of the login chains and the reading of their
// answers. Requests are IX texts rendered as UTF-8; every field is written in the clear,
// as the server expects them.

#include "bridge/Value.h"
#include "bridge/util/IXCommon.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

class CheckUserRequest {
public:
    static constexpr char kFunction[] = "ACL.checkuser";
    // Where the caller's texts want the client's internet address.
    static constexpr char kAddressPlaceholder[] = "***wwipreplaceflag****";

    // The caller's values of a TPSer request: "InputZH", "InputZHLB", "MachineInfo",
    // "SSOMode", "MobileMachineInfo", "PTOKEN"; "" for each one missing.
    static std::vector<std::string> TPSerValues(IXCommon& reader, const std::string& option);
    // The caller's values of a TPSer2 request: "MobileMachineInfo", "PTOKEN", "CHANNEL"
    // ("0" when missing), "OID", "SSOMode".
    static std::vector<std::string> TPSer2Values(IXCommon& reader, const std::string& option);

    // The token request of a dictionary's "TOKEN", "OID", "DEVICETOKEN" and "MMINFO".
    static std::string TokenLogin(IXCommon& writer, const ValueMap& values);
    // The re-login of an established registration from the caller's six values.
    static std::string TPSerRelogin(IXCommon& writer, const std::vector<std::string>& caller, const std::string& token,
                                    const std::string& oid, bool reconnect);
    // The device login of the TPSer2 families from the caller's five values.
    static std::string TPSer2Login(IXCommon& writer, const std::vector<std::string>& caller,
                                   const std::string& deviceId, const std::string& token, const std::string& oid);
    // The login of the level-2 and numbered quote sessions from the caller's login values
    // ("TOKEN", "OID", "DEVICETOKEN", "MMINFO", "LOGINTYPE", "SSOMODE", "QSID"). A stored
    // token makes it a re-login (type "2", no SSO mode, "NotUpdateDevice"); a stored OID
    // replaces the caller's.
    static std::string RightsLogin(const ValueMap& values, const std::string& token, const std::string& oid,
                                   bool reconnect);
    // The guest check-user: exactly "InputZH", "LoginType", "SSOMode" and "CHANNEL".
    static std::string GuestLogin();

    // Every placeholder replaced by the address.
    static std::string WithAddress(std::string text, const std::string& address);

    // Whether a re-login carries "Reconnect": only after an earlier login, and not when the
    // profile flag is above 0 and the last login was on another local date.
    static bool Reconnect(bool loginOnce, const std::optional<std::chrono::system_clock::time_point>& lastLogin,
                          std::int64_t resetFlag, std::chrono::system_clock::time_point now);
};

// The outcome of a check-user answer as the drain hands it over.
struct CheckUserAnswer {
    bool ok = false;
    std::string qorId;  // "QORID"
    std::string branchId;  // "YYB"
    std::int32_t qsId = 0;  // "QSID"
    std::optional<std::string> token;  // present only when the answer has one
    std::optional<std::string> oid;
    std::string rightEx;  // "RightEx"

    // Failed when "ERR_CODE" is not 0 or the body's return number is not 0.
    static CheckUserAnswer Read(const Value& answer);
    // Whether the rights grant a quote login: any of "S", "Z", "K", "O" and "G", or the login
    // type "99", which needs none.
    static bool HasQuoteRights(const std::string& rightEx, const std::string& loginType);
    // The answer as the caller gets it: a failure inside the body keeps a non-zero
    // "ERR_CODE" (the return number) so the caller cannot take it for success.
    static Value ForCaller(const Value& answer);
};

}  // namespace bridge
