#pragma once
// The trade session side of the data hub as the login view and the trade channel's helpers
// see it: the trade connection, the fixed calls and the key handshake, the login and
// holder answers, the session id, the packet key, the passwords in memory and the end of
// the session. Every request goes out on the trade connection; the answer reaches window
// `objIndex`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {
class MainLoop;
}

namespace etrade {

struct ParseRecv;
class TradeConnection;

class TradeRequests {
public:
    virtual ~TradeRequests() = default;

    // Shows a modal alert (title, text, its one button) and returns the button's result.
    using AlertPresenter =
        std::function<int(const std::string& title, const std::string& text, const std::string& button)>;

    // Request indexes with a meaning for the whole trade channel.
    static constexpr std::int16_t kHeartbeatIndex = 0;
    static constexpr std::int16_t kLoginIndex = 1;
    static constexpr std::int16_t kHolderIndex = 2;
    static constexpr std::int16_t kKeyTouchIndex = 98;
    static constexpr std::int16_t kKeyShakeIndex = 99;
    static constexpr std::chrono::seconds kHeartbeatInterval{30};

    // The trade connection. Not owned; null in a shell without trading.
    virtual TradeConnection* g_TradeComm() const = 0;
    // The main loop the hub and its connections run on.
    virtual platform::MainLoop& mainLoop() const = 0;
    // False only once the network has been reported unreachable.
    virtual bool IsNetWorkOk() = 0;
    virtual void setAlertPresenter(AlertPresenter presenter) = 0;

    // The fixed call of a request index (heartbeat 0, login 1, holders 2, banks 3, 6, 17,
    // 28, 50, 73, 111, key touch 98, 101, collateral login 125, risk checks 128); other
    // indexes send nothing. Every call but 98 is dropped while a new login is needed.
    virtual void sendTradeQueryData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session) = 0;
    // Request 99, the key reply of the handshake: the single pair "skey=<yzm>&", sent even
    // while a new login is needed; 158, the product risk check of a collateral transfer for
    // security code `yzm`. Other indexes send nothing.
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view yzm) = 0;

    // Installs the key made from `keyText` (ResetDesKey: from the fixed key text); the
    // protected passwords are read under the old key and protected again under the new one.
    virtual void SetDesKey(std::string_view keyText) = 0;
    virtual void ResetDesKey() = 0;

    // Answers; a null answer counts as failed.
    virtual bool getKHJYInfo(const ParseRecv* parser) = 0;
    virtual bool getGDCXInfo(const ParseRecv* parser) = 0;
    virtual bool getReloginInfo(const ParseRecv* parser) = 0;
    // Adopts a session id other than 0 and the one held, here and in the connection.
    virtual void SetSessionID(std::uint64_t session) = 0;
    // The first holder account becomes the current one.
    virtual void setInputSaveInfo() = 0;
    // (Re)starts the heartbeat: request 0 every 30 seconds while a trade login exists.
    virtual void initCHBThread() = 0;
    // Notes a trading operation for the automatic lock (only during a trade login).
    virtual void jyhasoper() = 0;
    // Ends the trade session on this side: flags, heartbeat, connection, client state,
    // session values and every protected password.
    virtual void logoutTrade() = 0;

    // Stores the trade password (and its hash). False, with the reason in `error`, for a
    // password too long to hold: nothing is stored then.
    virtual bool EncryptJymm(std::string_view text, std::string* error = nullptr) = 0;
    // Stores the authentication password scrambled and enciphered; an empty text changes
    // nothing. False, with the reason in `error`, unless it is 3 to 9 decimal digits.
    virtual bool EncryptauthPass(std::string_view text, std::string* error = nullptr) = 0;
};

}  // namespace etrade
