#pragma once
// A broker's trade system behind the loopback trade server, for tests and the local demo:
// the key handshake (its own type-0 key pair; a session key agreed per connection), logins
// and relogins of the accounts it knows, the holder-account list, the heartbeat, and the
// trading calls its books serve (BrokerBook: funds, positions, orders, fills and cancels,
// order and fill lists and their histories, the funds flow, bank links and transfers,
// password changes). Every other call gets a failure message. Several servers may share one
// simulator, as the sites of one broker share their sessions.
//
// Handlers run on the servers' threads; every member may be called from any thread.

#include "tradeserver/BrokerBook.h"
#include "tradeserver/TradeServer.h"

#include "foundation/Bytes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tradeserver {

struct BrokerHolder {
    std::string gddm;  // holder code
    std::string gdmc;  // holder name
    std::int32_t wttype = 0;  // account type
    std::string zjzh;  // fund account
    std::string xwdm;  // seat
    std::int32_t specTrade = 0;
    std::string memo;
};

struct BrokerAccount {
    std::string account;  // as typed at login
    std::string password;  // the trade password
    std::string authPassword;  // checked at login when not empty
    std::string fundAccount;  // the fund account the login answer names
    std::string name;
    std::string branch;  // the branch the answer reports
    std::string orderChannel = "7";
    std::int32_t credit = 0;
    std::vector<std::string> moreFundAccounts;  // further rows of the login answer
    std::vector<BrokerHolder> holders;
    double cash = 100000;  // funds in renminbi
    std::vector<BrokerPosition> positions;
    std::vector<BrokerBank> banks;

    // Appends `count` holder accounts of the account's own name and fund account, Shanghai
    // and Shenzhen in turn, numbered after any it has: a customer with a long holder list.
    void addNumberedHolders(std::size_t count);
};

class BrokerSimulator {
public:
    static constexpr std::int32_t kKeyBits = 512;
    static constexpr std::int32_t kLoginFunction = 100;
    static constexpr std::int32_t kHolderFunction = 1122;
    static constexpr std::int32_t kHeartbeatFunction = 0;
    // The failure text of a function the books do not answer.
    static constexpr const char* kNotOfferedText = "演示交易服务器暂不支持此功能";

    // Makes the server's key pair; throws std::runtime_error when it cannot.
    BrokerSimulator();
    // Takes the key pair kept in `keyFile`, or makes one and keeps it there (the file 0600,
    // a folder it needs 0700), so the fingerprint a site pins outlives a restart. Throws
    // std::runtime_error when the file is not a key file of this server or cannot be written.
    explicit BrokerSimulator(const std::filesystem::path& keyFile);
    BrokerSimulator(const BrokerSimulator&) = delete;
    BrokerSimulator& operator=(const BrokerSimulator&) = delete;

    // The wall clock of the books (days, fills); call before keepBooks and addAccount.
    void setClock(std::shared_ptr<const platform::SystemClock> clock);
    // The demo market's clock the book's prices follow (BrokerBook::followMarket); call after
    // setClock.
    void followMarket(demomarket::MarketClock clock);
    // The demo market's trade date the books trade in (BrokerBook::tradeOn); call after setClock.
    void tradeOn(std::int32_t tradeDate);
    // Whether transfers get a 流水号 (BrokerBook::numberTransfers); call after setClock.
    void numberTransfers(bool numbered);
    // Keeps the books in `file` across restarts (BrokerBook::keepIn); call before addAccount.
    void keepBooks(const std::filesystem::path& file);
    void addAccount(BrokerAccount account);
    // Installs the handshake handlers and the default handler on the server.
    void serve(TradeServer& server);
    // What the broker answers to a request, for a handler that changes the answer (a
    // test's faulty server).
    TradeReply answer(const etrade::TradeRequest& request, const etrade::TradePacketKey& key);

    const std::array<std::uint8_t, 260>& publicKeyRecord() const { return publicRecord_; }
    std::string keyFingerprint() const;
    // Every session id becomes unknown, so the next call under one is refused as invalid;
    // the relogin tokens stay good, as after a restart of the server's session table.
    void expireSessions();
    std::size_t sessionCount() const;
    std::uint64_t lastSession() const;
    std::size_t handshakes() const;

    // Field pairs of a request text in order ("K=V&" each).
    static std::vector<std::pair<std::string, std::string>> pairs(std::string_view text);

private:
    struct Session {
        std::uint64_t id = 0;
        std::string account;
        std::string token;
        bool expired = false;
    };
    using Fields = std::vector<std::pair<std::string, std::string>>;

    TradeReply touch(const etrade::TradeRequest& request, const etrade::TradePacketKey& key);
    TradeReply shake(const etrade::TradeRequest& request, const etrade::TradePacketKey& key);
    TradeReply call(const etrade::TradeRequest& request, const etrade::TradePacketKey& key);
    TradeReply login(const Fields& fields, const etrade::TradeRequest& request, const etrade::TradePacketKey& key);
    TradeReply holders(const Session& session, const etrade::TradeRequest& request, const etrade::TradePacketKey& key);
    const BrokerAccount* findAccount(std::string_view account) const;
    const Session* findSession(std::uint64_t id) const;
    Session& newSession(const std::string& account);

    std::array<std::uint8_t, 260> publicRecord_{};
    std::array<std::uint8_t, 708> privateRecord_{};
    mutable std::mutex mutex_;
    std::vector<BrokerAccount> accounts_;
    BrokerBook book_;
    std::vector<Session> sessions_;
    std::uint64_t nextSession_ = 1001;
    std::uint64_t lastSession_ = 0;
    std::size_t handshakes_ = 0;
};

}  // namespace tradeserver
