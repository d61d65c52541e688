/*
 * Logs in to the quote sessions as a guest and to the trade session of type 5 with the caller's
 * own request. The guest logins share one sender and differ only in the session type, 0 or 9.
 * Quitting forgets the connect record and closes the session.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/CheckUserRequest.h"

#include <cstdint>
#include <string>
#include <utility>

namespace bridge {

namespace {

constexpr std::int32_t kTPJYType = 5;

}  // namespace

// Sent as a call: the quote drain hands only calls' answers on, and the guest's answer is
// the caller's.
std::int64_t SessionMgrBridge::TPHqLogin(SessionCallParam callback) {
    return SendGuestCheckUser(0, std::move(callback));
}

std::int64_t SessionMgrBridge::TPZxLogin(SessionCallParam callback) {
    return SendGuestCheckUser(9, std::move(callback));
}

// Adds the address seen for this session type to the guest request and sends it; returns 1 when
// the call was taken, else 0.
std::int64_t SessionMgrBridge::SendGuestCheckUser(std::int32_t sessionType, SessionCallParam callback) {
    const std::string request =
        CheckUserRequest::WithAddress(CheckUserRequest::GuestLogin(), GetInternetIP(sessionType));
    return CallTQLGBK(CheckUserRequest::kFunction, request, sessionType, std::move(callback)) ? 1 : 0;
}

std::int64_t SessionMgrBridge::TPJYLogin(const std::string& name, const std::string& option,
                                         SessionCallParam callback) {
    return LoginTQLGBK(name, option, kTPJYType, std::move(callback)) ? 1 : 0;
}

void SessionMgrBridge::TPJYSerLoginSuccess(const std::string& qorId, const std::string& userId,
                                           const std::string& branchId, std::uint64_t qsId) {
    CommitLogin("TPJYSession", qorId, userId, branchId, qsId);
}

void SessionMgrBridge::TPJYQuit() {
    // ConnectSession takes a kept record as already connected, so leaving it would block a new
    // session of this type.
    state_.m_dictConnectCB.erase(kTPJYType);
    ops_.CloseSession(kTPJYType);
}

}  // namespace bridge
