#pragma once
// The trade session side of the data hub as the login view, the trade channel's helpers and
// the trading pages see it: the trade connection, the fixed calls and the key handshake, the
// login and holder answers, the session id, the packet key, the passwords in memory, the end
// of the session, and the trading pages' requests and the answers the hub keeps. Every
// request goes out on the trade connection; the answer reaches window `objIndex`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
    // Tells a success (title, text); whoever installs it decides when the box comes up.
    using InformPresenter = std::function<void(const std::string& title, const std::string& text)>;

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
    // The relogin's success is told through it; without one, as an alert.
    virtual void setInformPresenter(InformPresenter presenter) = 0;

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
    // True when the text is NOT the stored trade password (the hashes differ).
    virtual bool IsRightJymm(std::string_view text) const = 0;
    // A change of the trade password to `fresh` went out and its answer never came: the
    // broker may hold it or any password it may have held before. `fresh` is kept beside the
    // stored one (protected the same way) until SettleJymm, with the number its late answer
    // will bear (`serial`, 0 when none can come); the stored one is still the one requests
    // carry. Changes given up in a row add their passwords, a few at most.
    virtual void DoubtJymm(std::string_view fresh, std::uint64_t serial = 0) = 0;
    // The late answer numbered `serial` of a change in doubt: `changed` makes its new password
    // the one the broker held then (older ones are out), else its new one is out. With one
    // password left the doubt ends and it is the stored one. Serial 0 ends every doubt:
    // `changed` keeps the newest password, else the oldest.
    virtual void SettleJymm(bool changed, std::uint64_t serial = 0) = 0;
    // The broker took the stored password (a relogin carried it): the doubt ends there.
    struct JymmSettled {
        std::size_t changes = 0;  // the changes that were in doubt
        std::size_t took = 0;  // whose new password it is, counted from 1; 0: the one before them
    };
    virtual JymmSettled SettleJymmAsStored() = 0;
    // True when the text is the stored trade password or another one the broker may hold while
    // changes are in doubt: the terminal cannot tell which of them the broker holds.
    virtual bool IsEitherJymm(std::string_view text) const = 0;
    // Stores the newest password the broker may hold whose hash is not in `tried`, so that the
    // next relogin tries it. False (nothing changed) when none is left or nothing is in doubt.
    virtual bool TryNextDoubtedJymm(const std::vector<std::uint64_t>& tried) = 0;
    // The collateral-transfer counterpart password, protected like the trade password.
    virtual bool EncryptDBPHZmm(std::string_view text, std::string* error = nullptr) = 0;

    // ---- Requests of the trading pages ----
    // Every builder writes one request text (see TradeBodyText: a value can never add a
    // field), sends nothing for a request index it has no branch for, and, except the page
    // query, nothing while a new login is needed. The answer reaches window `objIndex`.

    // The list of page `page` (a trading-tree leaf or a view's own list), asked for under
    // request index `reqIndex`: the start pair (0 as "P") or the row window (position text,
    // start + 1, lines, total), as the page's row says.
    virtual void sendTradeQueryData(std::int16_t page, std::int16_t reqIndex, std::int16_t objIndex,
                                    std::uint64_t session, std::int32_t startIndex, std::int32_t reqLines,
                                    std::int32_t totalLines, std::string_view positionstr) = 0;
    // The generic call of embedded pages: function `funid` and the page's own pairs `param`
    // (no final "&"; none without a parameter text).
    virtual void sendTradeQueryData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                    std::uint64_t funid, std::string_view param) = 0;
    // Bank transfer 14, balance query 16, fund-account collection 117 and transfer 118.
    // False when nothing went out: another index, a new login pending, no trade connection,
    // or a typed value holding "&", "=" or NUL (refused, never sent changed).
    virtual bool sendTradeBankData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                   std::string_view SecPassword, std::int32_t TransferType, std::string_view BankCode,
                                   std::string_view BankPassword, std::string_view MoneyNum, std::string_view BankID,
                                   std::int32_t MoneyType) = 0;
    // Balance follow-ups 16 and 97 and the result fetch 126, by the bank's serial number.
    virtual void sendTradeBankData2(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                    std::string_view SecPassword, std::int32_t TransferType, std::string_view BankCode,
                                    std::string_view BankPassword, std::string_view MoneyNum, std::string_view BankID,
                                    std::int32_t MoneyType, std::int32_t czbz, std::string_view yhlsh) = 0;
    // Trade password change 13, fund password change 127. False when nothing went out, as
    // for sendTradeBankData.
    virtual bool sendTradePasswordData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                       std::string_view OldPassword, std::string_view NewPassword) = 0;
    // Maximum quantity 5, 112 (collateral transfer) and 144; `kyzj` to the cent.
    // False when nothing went out (another index, a new login pending, no trade connection):
    // no answer comes then.
    virtual bool sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                                 std::int32_t bsFlag, double kyzj) = 0;
    // Lookups of the order page: 4, 62, 51, 113, 130, 133, 155.
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                                 std::int32_t bsFlag) = 0;
    // The after-hours fixed-price order 132. True when the request went to the connection;
    // false for another index, while a new login is needed, and for a code, price or
    // feature id holding "&", "=" or a zero byte (an order is refused, never altered).
    virtual bool sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                                 std::int32_t bsFlag, bool zqflag, std::int32_t wtfs, std::string_view featureid) = 0;
    // Repayment priorities 152-154, contract extension 147, and orders 9, 111, 114 without
    // a feature id.
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                                 std::int32_t bsFlag, bool zqflag, std::int32_t wtfs) = 0;
    // The order: 9 (ordinary or credit), 111 (collateral transfer), 114 (cash repayment).
    // True when sent; false as for the after-hours order above.
    virtual bool sendTradeWTData2(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                  std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                                  std::int32_t bsFlag, bool zqflag, std::int32_t wtfs, std::string_view featureid) = 0;
    // The cancel of one order (any index; 139-141 are after-hours orders). False when
    // nothing went out (a new login pending, no trade connection): no answer comes then.
    virtual bool sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view gpCode, std::string_view Wtbhs, std::string_view scflags,
                                 std::string_view zhlbs, std::string_view gddms, std::string_view mmbzs) = 0;
    // Fund orders 24, 25, 26, 78.
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view jjCode, std::string_view jjGsdm, std::string_view jjZhdm,
                                 std::string_view WTValue, std::int32_t WTNum, std::int32_t SFFS, std::int32_t SHFS,
                                 std::int32_t FHFS, std::int32_t WTFlag, std::string_view tjr) = 0;
    // The dated fund request 82 or 83, naming an earlier order when `xgflag` is set.
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view jjCode, std::string_view jjGsdm, std::string_view jjZhdm,
                                 std::string_view WTValue, std::int32_t WTNum, std::int32_t SFFS, std::int32_t SHFS,
                                 std::int32_t FHFS, std::int32_t WTFlag, std::string_view tjr, bool xgflag,
                                 std::string_view WTRQ, std::string_view WTBH, std::string_view LSH) = 0;
    // Fund conversion (any index).
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view jjGsdm, std::string_view jjzhdm, std::string_view OutCode,
                                 std::string_view InCode, std::string_view ZhValue, std::int32_t SHFS,
                                 std::int32_t SFFS) = 0;
    // The form request (any index); the name and two texts go as GB18030.
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 const std::vector<std::string>& wtArray,
                                 const std::vector<std::string>& selectArray) = 0;
    // Cancel of a fund or wealth-product order (any index).
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view jjCode, std::string_view jjGsdm, std::string_view jjZhdm,
                                 std::string_view WTDate, std::string_view WTNumber, std::string_view WTValue,
                                 std::string_view WTIndex) = 0;
    // Cancel of a periodic investment plan (any index).
    virtual void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                 std::string_view jjCode, std::string_view jjGsdm, std::string_view jjZhdm,
                                 std::string_view WTBH, std::string_view WTLX, std::string_view MYKKRQ,
                                 std::string_view KSRQ, std::string_view ZZRQ, std::string_view JYJE,
                                 std::string_view LSH, std::string_view QMTJ, std::string_view MODE,
                                 std::string_view WTRQ) = 0;

    // ---- Answers of the trading pages; a null answer counts as failed ----
    // The bank links of the current fund account (and those of no fund account).
    virtual bool getYHXXInfo(const ParseRecv* parser) = 0;
    // Positions into the raw funds summary: market value and profit add up over answers,
    // the holdings' share of the assets is that of the latest answer only.
    virtual void GetGfcxInfo(const ParseRecv* parser) = 0;
    // Fund and wealth-product shares; each replaces its raw summary.
    virtual void GetFecxInfo2(const ParseRecv* parser) = 0;
    virtual void GetLcFecxInfo2(const ParseRecv* parser) = 0;
    // The sellable quantity of a holding; "0" when none is known.
    virtual std::string GetKmsl(const ParseRecv* parser, std::string_view zqdm, std::string_view gddm,
                                std::string_view xwdm, std::string_view zjzh) const = 0;
    // A holder code that holds the security (the preferred one when it does); "" for none.
    virtual std::string GetGfGddm(const ParseRecv* parser, std::string_view zqdm, std::string_view gddm) const = 0;
    // 2 "港币", 1 "美元", every other number "人民币".
    static std::string GetBzStr(std::int32_t currency);
    // Fund (jjinfos) and wealth-product (lcinfos) companies, accounts and products.
    virtual bool getJjgsInfo(const ParseRecv* parser) = 0;
    virtual bool getLcgsInfo(const ParseRecv* parser) = 0;
    virtual bool getJjZhInfo(const ParseRecv* parser) = 0;
    virtual bool getLcZhInfo(const ParseRecv* parser) = 0;
    virtual bool getJjdmInfo(const ParseRecv* parser) = 0;
    virtual bool getLcdmInfo(const ParseRecv* parser) = 0;
    // 0 for broker 50, else 1: the first data row of trade answer tables.
    virtual std::int32_t GetStartIndex() const = 0;
    // A cell's number as the answers mean it: leading blanks and a sign, then digits; 0 for
    // anything else; clamped to the type.
    static std::int32_t answerNumber(std::string_view text);
    static double answerDouble(std::string_view text);
};

}  // namespace etrade
