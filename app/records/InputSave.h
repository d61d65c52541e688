#pragma once

#include "records/Bytes.h"

#include "foundation/Secret.h"

#include <cstdint>
#include <optional>
#include <string>

namespace etrade {

// Input and session state of the current trade login. One instance lives with the data hub;
// it is never archived. Passwords are held only in the protected form the trade channel
// makes; this record does not interpret those bytes.
struct InputSave {
    std::int16_t accoutType = 0;  // account type the next trade request is for
    std::int16_t nreloginaccoutType = 0;  // accoutType when the login request was built
    std::optional<Bytes> password;  // protected trade password
    std::uint64_t sessionID = 0;  // 0: none
    std::int32_t qorbranchid = 0;
    std::int32_t authtype = 0;  // above 0: requests carry the authentication password
    std::optional<Bytes> authpassword;  // protected authentication password
    std::string gddm;  // shareholder code in use
    std::string branchId;  // decimal branch id sent as BranchID
    std::string accout;  // login account
    std::string wtfs;  // order channel code
    std::string yhdm;  // bank code chosen on the trading toolbar
    std::string reloginsession;
    std::string dbphz_gddm;
    platform::Secret<std::string> dbphz_mm;  // collateral-transfer password, wiped when let go
    std::string strreloginaccout;  // accout when the login request was built
    std::string strreloginbranchId;  // branchId when the login request was built

    // As replaceProtectedBytes and releaseProtectedBytes: the old bytes are wiped.
    void setjyPassword(const std::uint8_t* bytes, std::int32_t len);
    void releasePassword();
    void setauthPassword(const std::uint8_t* bytes, std::int32_t len);
    void releaseauthPassword();

    void setReloginSession(std::string session) {
        releasereloginsession();
        reloginsession = std::move(session);
    }
    // The token lets a session be taken up again, so its bytes are wiped, not only dropped.
    void releasereloginsession() {
        platform::secureWipe(reloginsession.data(), reloginsession.size());
        reloginsession.clear();
    }
};

}  // namespace etrade
