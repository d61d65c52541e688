#pragma once
// The data hub of the application layer. Every view holds it, through the narrow sides it
// uses (see HubSides); it encodes quote requests, decodes answers into records, keeps the
// code tables, the server clock offsets, the settings and the client state, and answers
// both connections' questions about sites, proxy and network state.
//
// One class spread over several sources by concern: EGetData.cpp (creation, connection
// answers, host change), EGetDataClient.cpp (client state set-up), EGetDataSites.cpp (site
// lists, proxy answers, fastest-site searches), EGetDataHost.cpp (host data,
// version, server clock), EGetDataCodes.cpp (code tables, keyboard search),
// EGetDataCommands.cpp (the command table), EGetDataTradingDay.cpp (trading-day arithmetic
// and quote helpers), EGetDataQuotes.cpp, EGetDataCombined.cpp, EGetDataF10.cpp and
// EGetDataPicking.cpp (quote bodies and answers); the trade session's side in
// EGetDataTradeAnswers.cpp (login, holder and relogin answers, session id, logout),
// EGetDataPasswords.cpp (packet key and passwords in memory), EGetDataMachineInfo.cpp
// (terminal identification); every trade request in traderequests/ (EGetDataTradeCalls.cpp:
// request bodies, fixed calls, relogin packet, heartbeat; the trading pages' requests in
// EGetDataTradeQueries.cpp, EGetDataTradeOrders.cpp, EGetDataTradeFunds.cpp and
// EGetDataTradeBank.cpp), their answers in EGetDataTradeHoldings.cpp and
// EGetDataTradeFundLists.cpp.
//
// Everything runs on the main loop's thread; the fastest-site probes run on threads of
// their own but see only copies of the sites (see FastSiteSearch).

#include "quote/ClockOffsets.h"
#include "quote/CodeTables.h"
#include "quote/EComm.h"
#include "quote/FastSiteSearch.h"
#include "quote/TradeComDelegate.h"
#include "quote/TradeConnection.h"
#include "quote/asynclogindelegate.h"
#include "quote/CodeSearchIndex.h"
#include "quote/CombDataCodec.h"
#include "quote/InfoCodec.h"
#include "quote/HubClocks.h"
#include "quote/HubSites.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/TradeRequests.h"
#include "quote/getdataDelegate.h"
#include "records/Bytes.h"
#include "records/ClientInfo.h"
#include "records/DateSave.h"
#include "records/F10Title_Unit.h"
#include "records/GpdmlInfo.h"
#include "records/SinHqInfo.h"
#include "records/HqResultData.h"
#include "records/InfoUnit.h"
#include "records/InputSave.h"
#include "records/ParseRecv.h"
#include "records/ProcessInfo.h"
#include "records/StockInfo.h"
#include "records/TradeSiteInfo.h"
#include "tradewire/TradeKeySettings.h"

#include <bitset>
#include "tradewire/TradePacketKey.h"
#include "foundation/Secret.h"

#include "foundation/Clock.h"
#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"
#include "net/WebPageFetch.h"
#include "sys/MachineFacts.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

// One shortcut of the keyboard search: a page and its parameters, all as texts.
struct CommandRecord {
    std::string showcode;
    std::string gpcode;
    std::string setcode;
    std::string gpname;
    std::string sign;  // what the typed text is matched against; equals showcode
    std::string typeid_;
    std::string paraone;
    std::string paratwo;
};

// Views and windows see the hub through its narrow sides (QuoteRequests, TradeRequests,
// CodeTables, HubClocks, HubState, HubSites; see HubSides) and include only those.
class EGetData : public getdataDelegate,
                 public TradeComDelegate,
                 public QuoteRequests,
                 public TradeRequests,
                 public CodeTables,
                 public HubClocks,
                 public HubState,
                 public HubSites {
public:
    // Either connection may be null (tests, or a shell without trading); `wallClock` gives
    // the local clock the server clock offsets are measured against.
    EGetData(EComm* comm, TradeConnection* tradeComm, platform::MainLoop& loop,
             std::shared_ptr<platform::SystemClock> wallClock = nullptr);
    ~EGetData() override;
    EGetData(const EGetData&) = delete;
    EGetData& operator=(const EGetData&) = delete;

    // ---- Connections ----
    EComm* g_pEComm() const override { return m_pEComm; }
    TradeConnection* g_TradeComm() const override { return m_pTradeComm; }
    platform::MainLoop& mainLoop() const override { return m_loop; }

    // ---- Identification texts (those the shell sets are in HubState) ----
    std::optional<std::string> m_striosversion;  // absent when the system gives none
    std::string m_strmacinfo;
    std::string logcachefile;

    // The "VERSION_ID" value of an os-release file; none when the file or key is missing.
    static std::optional<std::string> readOsVersion(const std::string& path = "/etc/os-release");

    // ---- Site choice (the lists' own rules; the hub applies them to the client state) ----
    // The site to connect to: none for an empty list or while a search is due (force off,
    // list flag on, two or more sites); else the remembered site, or the first one with the
    // index reset when the remembered index lies outside the list.
    static std::optional<TradeSite> chooseLoginSite(TradeSiteInfo& list, bool force);
    // The index after the current one, wrapping; -1 with fewer than two sites.
    static std::int32_t nextSiteIndex(const TradeSiteInfo& list);

    // ---- Client state set-up ----
    void InitHqInfo() override;
    void InitClientInfo() override;

    // ---- Sites of the client state ----
    std::optional<TradeSite> GetJyLoginSite(bool force) override;
    std::optional<TradeSite> GetXYJyLoginSite(bool force) override;
    std::optional<TradeSite> GetHqLoginSite(int force) override;
    std::optional<TradeSite> getNextHqLoginSite() override;
    // Makes the next quote site current, saves the list and reconnects.
    void dealChangeNextHqSite() override;
    std::int32_t GetStartIndex() const override;

    // ---- Connection queries (getdataDelegate, TradeComDelegate) ----
    // False only once the network has been reported unreachable.
    bool IsNetWorkOk() override { return netStat.load() != 0; }
    bool IsHttpProxyWork() override;
    std::string getHttpProxyAddress() override;
    std::string getHttpProxyPort() override;
    std::string getHttpProxyUsername() override;
    platform::Secret<std::string> getHttpProxyPassword() override;
    void SetCHBSessionID(std::uint64_t session) override;
    int getHourDiff() override { return hourDiff; }
    int getMinuteDiff() override { return minuteDiff; }
    int getSecondDiff() override { return secondDiff; }

    // ---- Host change and session ----
    void changeHQHost() override;
    void changeJYHost() override;
    void changeHttpProxy() override;
    void jyhasoper() override;
    const platform::SystemClock& wallClock() const override { return *m_wallClock; }

    // ---- Host base data, version check, server clock ----
    static constexpr std::size_t kHostBaseAnswerMin = 67;  // body bytes up to the code counts
    static Bytes getHostBaseDataReq();  // function 4600
    bool getHostBaseDataAnsEx(const HqResultData& result) override;
    // The offsets that a server date and time give against a local time.
    static ClockOffsets clockOffsets(std::int32_t hostDate, std::int32_t hostTime, const std::tm& local);

    // ---- Code tables and keyboard search ----
    static constexpr std::size_t kCodeRecordSize = 30;
    static constexpr std::size_t kMaxSearchResults = 100;
    std::int32_t getAllStockChainAsn(const HqResultData& result) override;
    std::optional<Bytes> nextCodePageReq(std::int32_t pageSize) const override;
    std::optional<std::int32_t> takeCodePage(const HqResultData& result) override;
    std::optional<StockInfo> searchNextStockInfo(std::string_view gpcode, std::int32_t setcode) const override;
    std::optional<StockInfo> searchPreStockInfo(std::string_view gpcode, std::int32_t setcode) const override;
    std::string searchStockName(std::string_view gpcode, std::int32_t setcode) const override;
    std::optional<bool> holdsCode(std::string_view gpcode, std::int32_t setcode) const override;
    void getSearchResult(std::string_view key, std::vector<ProcessInfo>& results) const override;
    static std::int32_t CustomCompareString(std::string_view key, std::string_view spell);
    const std::vector<CommandRecord>& commandArray() const { return m_commandArray; }
    static std::vector<CommandRecord> buildCommandTable();

    // ---- Trading-day arithmetic and quote helpers ----
    const std::vector<std::string>& timeArray() const { return m_timeArray; }
    void setTimeArray(std::vector<std::string> list) { m_timeArray = std::move(list); }
    std::int32_t getQorMinute(std::int32_t hour, std::int32_t minute) const override;
    std::int32_t getMinuteFromFZ(std::int32_t barIndex, std::int32_t barMinutes) const override;
    static std::int32_t qorMinute(const std::vector<std::int32_t>& bounds, std::int32_t hour, std::int32_t minute);
    static std::int32_t minuteFromFZ(const std::vector<std::int32_t>& bounds, std::int32_t barIndex,
                                     std::int32_t barMinutes);
    static std::int16_t GetStockType(std::int16_t setcode, std::string_view zqdm);
    // The text up to its first NUL character.
    static std::string trim(std::string_view text);

    // ---- Fastest-site searches ----
    bool FindFastedHqSite() override;
    bool FindFastedJySite() override;
    FastSiteSearch& hqSearch() { return m_hqSearch; }
    FastSiteSearch& jySearch() { return m_jySearch; }

    // ---- Quote bodies and answers (EGetDataQuotes.cpp, EGetDataCombined.cpp,
    //      EGetDataF10.cpp, EGetDataPicking.cpp; the byte work is in QuoteListCodec,
    //      CombDataCodec, F10Codec and InfoCodec) ----
    // Price decimals of a code (ClientInfo::GetPriceDecimals); its kind's without a client
    // state.
    std::int32_t priceDecimals(std::string_view code, std::int32_t setcode) const;

    void getMultiCurrStockDataAsn(std::vector<SinHqInfo>& rows, std::int32_t& totalNum,
                                  const HqResultData& result) const override;
    void getCombHQAns(std::vector<SinHqInfo>& rows, const HqResultData& result) const override;
    void getCombHQMaskAns(std::vector<SinHqInfo>& rows, const HqResultData& result) const override;
    void getCombDataAns(const HqResultData& result, CombDataResult& dict, std::int32_t period,
                        std::string_view zqlb) const override;

    // ==== Trade session ====
    void setAlertPresenter(AlertPresenter presenter) override { m_alertPresenter = std::move(presenter); }
    void setInformPresenter(InformPresenter presenter) override { m_informPresenter = std::move(presenter); }

    // -- packet key (EGetDataPasswords.cpp) --
    // The key of every request and answer text, shared with the trade connection: the key
    // of the fixed key text of the settings until a key handshake installs a session key.
    const TradePacketKey& packetKey() const { return *m_packetKey; }
    TradeKeySettings& keySettings() { return m_keySettings; }
    void SetDesKey(std::string_view keyText) override;
    void ResetDesKey() override;

    // -- requests (traderequests/EGetDataTradeCalls.cpp) --
    // The fixed call of a request index (heartbeat 0, login 1, holders 2, banks 3, 6, 17,
    // 28, 50, 73, 111, key touch 98, 101, collateral login 125, risk checks 128); other
    // indexes send nothing. Every call but 98 is dropped while a new login is needed.
    void sendTradeQueryData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session) override;
    // Request 99, the key reply of the handshake: the single pair "skey=<yzm>&", sent even
    // while a new login is needed; 158, the product risk check of a collateral transfer for
    // security code `yzm`. Other indexes send nothing.
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                         std::string_view yzm) override;

    // ---- Trade requests of the trading pages (traderequests/: EGetDataTradeQueries.cpp,
    //      EGetDataTradeBank.cpp, EGetDataTradeOrders.cpp, EGetDataTradeFunds.cpp; see TradeRequests) ----
    void sendTradeQueryData(std::int16_t page, std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                            std::int32_t startIndex, std::int32_t reqLines, std::int32_t totalLines,
                            std::string_view positionstr) override;
    void sendTradeQueryData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::uint64_t funid,
                            std::string_view param) override;
    bool sendTradeBankData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                           std::string_view SecPassword, std::int32_t TransferType, std::string_view BankCode,
                           std::string_view BankPassword, std::string_view MoneyNum, std::string_view BankID,
                           std::int32_t MoneyType) override;
    void sendTradeBankData2(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                            std::string_view SecPassword, std::int32_t TransferType, std::string_view BankCode,
                            std::string_view BankPassword, std::string_view MoneyNum, std::string_view BankID,
                            std::int32_t MoneyType, std::int32_t czbz, std::string_view yhlsh) override;
    bool sendTradePasswordData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view OldPassword, std::string_view NewPassword) override;
    bool sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view gpCode,
                         std::string_view gpPrice, std::int32_t gpNum, std::int32_t bsFlag, double kyzj) override;
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view gpCode,
                         std::string_view gpPrice, std::int32_t gpNum, std::int32_t bsFlag) override;
    bool sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view gpCode,
                         std::string_view gpPrice, std::int32_t gpNum, std::int32_t bsFlag, bool zqflag,
                         std::int32_t wtfs, std::string_view featureid) override;
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view gpCode,
                         std::string_view gpPrice, std::int32_t gpNum, std::int32_t bsFlag, bool zqflag,
                         std::int32_t wtfs) override;
    bool sendTradeWTData2(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view gpCode,
                          std::string_view gpPrice, std::int32_t gpNum, std::int32_t bsFlag, bool zqflag,
                          std::int32_t wtfs, std::string_view featureid) override;
    bool sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view gpCode,
                         std::string_view Wtbhs, std::string_view scflags, std::string_view zhlbs,
                         std::string_view gddms, std::string_view mmbzs) override;
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view jjCode,
                         std::string_view jjGsdm, std::string_view jjZhdm, std::string_view WTValue, std::int32_t WTNum,
                         std::int32_t SFFS, std::int32_t SHFS, std::int32_t FHFS, std::int32_t WTFlag,
                         std::string_view tjr) override;
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view jjCode,
                         std::string_view jjGsdm, std::string_view jjZhdm, std::string_view WTValue, std::int32_t WTNum,
                         std::int32_t SFFS, std::int32_t SHFS, std::int32_t FHFS, std::int32_t WTFlag,
                         std::string_view tjr, bool xgflag, std::string_view WTRQ, std::string_view WTBH,
                         std::string_view LSH) override;
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view jjGsdm,
                         std::string_view jjzhdm, std::string_view OutCode, std::string_view InCode,
                         std::string_view ZhValue, std::int32_t SHFS, std::int32_t SFFS) override;
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                         const std::vector<std::string>& wtArray, const std::vector<std::string>& selectArray) override;
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view jjCode,
                         std::string_view jjGsdm, std::string_view jjZhdm, std::string_view WTDate,
                         std::string_view WTNumber, std::string_view WTValue, std::string_view WTIndex) override;
    void sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session, std::string_view jjCode,
                         std::string_view jjGsdm, std::string_view jjZhdm, std::string_view WTBH, std::string_view WTLX,
                         std::string_view MYKKRQ, std::string_view KSRQ, std::string_view ZZRQ, std::string_view JYJE,
                         std::string_view LSH, std::string_view QMTJ, std::string_view MODE,
                         std::string_view WTRQ) override;

    // ---- Answers of the trading pages (traderequests/EGetDataTradeBank.cpp, EGetDataTradeHoldings.cpp,
    //      EGetDataTradeFundLists.cpp; see TradeRequests) ----
    bool getYHXXInfo(const ParseRecv* parser) override;
    void GetGfcxInfo(const ParseRecv* parser) override;
    void GetFecxInfo2(const ParseRecv* parser) override;
    void GetLcFecxInfo2(const ParseRecv* parser) override;
    std::string GetKmsl(const ParseRecv* parser, std::string_view zqdm, std::string_view gddm, std::string_view xwdm,
                        std::string_view zjzh) const override;
    std::string GetGfGddm(const ParseRecv* parser, std::string_view zqdm, std::string_view gddm) const override;
    bool getJjgsInfo(const ParseRecv* parser) override;
    bool getLcgsInfo(const ParseRecv* parser) override;
    bool getJjZhInfo(const ParseRecv* parser) override;
    bool getLcZhInfo(const ParseRecv* parser) override;
    bool getJjdmInfo(const ParseRecv* parser) override;
    bool getLcdmInfo(const ParseRecv* parser) override;
    // ---- Information pages and the public address page (EGetDataInformation.cpp) ----
    // A page fetch: `done` runs later, on the loop, with the body or with nothing when the
    // fetch failed or took longer than `timeout`. The hub's own fetcher speaks plain HTTP
    // off the loop's way (WebPageFetch); tests may hand in another, and nullptr goes back to
    // the hub's own. Fetches still under way when the hub goes report nothing.
    using PageDone = std::function<void(std::optional<std::string> body)>;
    using InfoFetcher = std::function<void(const std::string& url, std::chrono::seconds timeout, PageDone done)>;
    static constexpr std::chrono::seconds kInfoTimeout{8};
    void setInfoFetcher(InfoFetcher fetcher) { m_infoFetcher = std::move(fetcher); }
    // "host:port" that relative links of information pages are made absolute with.
    std::string infoServerAddress = "127.0.0.1:17680";
    // The page that reports the visitor's internet address in a frame of its own.
    std::string ipPageAddress = "http://127.0.0.1:17680/ip.htm";
    std::string info_data;
    std::string currTitleString;
    std::string currTimeString;
    std::string currentString;
    // The records of the links of the page at `url`; none when the fetch fails.
    void getInformationTitleData(const std::string& url, std::function<void(std::vector<InfoUnit>)> done);
    // The body text of the page at `url` (its title and time kept too); the previous text
    // when the page has none or the fetch fails.
    void getInformationTextData(const std::string& url, std::function<void(const std::string&)> done);
    // The address of the frame in the public address page; empty when there is none.
    void GetIpUrl(std::function<void(const std::string&)> done);
    // The internet address that frame shows; empty when either page fails.
    void GetInterNetIp(std::function<void(const std::string&)> done);
    // The pieces of the two address pages (decoded to UTF-8).
    static std::string frameAddressIn(std::string_view page);
    static std::string internetAddressIn(std::string_view page);

    // Appends the relogin packet of the session in force (head and enciphered text).
    void genReloginData(Bytes& packet) override;
    void initCHBThread() override;
    void startSendCHB() override;
    // The heartbeat is stopped by logoutTrade.
    void stopSendCHB() {}
    bool heartbeatRunning() const { return m_chbRunning; }

    // -- answers and session (EGetDataTradeAnswers.cpp); a null answer counts as failed --
    bool getKHJYInfo(const ParseRecv* parser) override;
    bool getGDCXInfo(const ParseRecv* parser) override;
    bool getReloginInfo(const ParseRecv* parser) override;
    void SetSessionID(std::uint64_t session) override;
    // Brokers whose login answer names the account's branch.
    static bool IsNeedYybInfo(std::int32_t qsid);
    void setInputSaveInfo() override;
    void logoutTrade() override;
    // The text of a whole answer packet; nothing when it cannot be decoded.
    std::optional<std::string> dealTheData(const Bytes& packet);

    // -- passwords in memory (EGetDataPasswords.cpp) --
    // The trade password is held enciphered with the packet key, at most this many bytes.
    static constexpr std::size_t kMaxPasswordBytes = 288;
    // The authentication password travels as 3 to 9 decimal digits.
    static constexpr std::size_t kMinAuthDigits = 3;
    static constexpr std::size_t kMaxAuthDigits = 9;
    static constexpr std::string_view kScrambleAlphabet =
        "p7Xq2Lm9Rz4Kv1Ns8Jc3Ht6Bg0Fd5WyAeCbDfEhGjIkMnPoQrSuTwUxVaYiZ";
    std::string m_stralpha{kScrambleAlphabet};
    // At most kMaxPasswordBytes of trade password are held.
    bool EncryptJymm(std::string_view text, std::string* error = nullptr) override;
    platform::Secret<std::string> GetJymmString() const;
    static std::uint64_t lh_strhash(const char* text);
    bool IsRightJymm(std::string_view text) const override;
    void DoubtJymm(std::string_view fresh, std::uint64_t serial = 0) override;
    void SettleJymm(bool changed, std::uint64_t serial = 0) override;
    JymmSettled SettleJymmAsStored() override;
    bool IsEitherJymm(std::string_view text) const override;
    bool TryNextDoubtedJymm(const std::vector<std::uint64_t>& tried) override;
    // Position of a one-character text in the alphabet; 9 when absent.
    std::int32_t GetMmIndex(std::string_view character) const;
    bool EncryptauthPass(std::string_view text, std::string* error = nullptr) override;
    platform::Secret<std::string> GetauthpassString() const;
    void EncryptReloginSession(std::string_view text);
    std::string GetReloginSessionString() const { return inputSave.reloginsession; }
    bool EncryptDBPHZmm(std::string_view text, std::string* error = nullptr) override;
    platform::Secret<std::string> GetDBPHZmmString() const;
    // The 128-character scrambled form of digits for an offset 0..3; `noise` draws the
    // filler positions.
    static platform::Secret<std::string> scrambleAuthPassword(std::string_view digits, std::int32_t offset,
                                                              std::string_view alphabet,
                                                              const std::function<std::uint32_t()>& noise);
    // The digits back out of a scrambled text; empty when it does not hold any.
    static platform::Secret<std::string> unscrambleAuthPassword(std::string_view scrambled, std::string_view alphabet);

    // -- terminal identification (EGetDataMachineInfo.cpp) --
    // The record "5;...;;" of 19 ";"-separated fields; cached while the internet address
    // stays the one it was built with.
    std::string GetMachinInfo();
    void ResetMacInfo() { m_strmacinfo.clear(); }
    std::uint64_t getSysInfo(std::uint32_t name) const;  // 3: processors
    std::string getSysInfo2(std::uint32_t name) const;  // 1: kernel type, 10: host name
    std::string getSysInfoByName(std::string_view name) const;  // "machdep.cpu.brand_string"
    std::string getip() const;
    std::string macaddress() const;
    std::string macaddress1() const;
    std::int32_t GetMemSize() const;
    std::string GetHardUUid() const;
    std::string GetHardSerial() const;
    std::string GetMacIMEI2() const;
    std::string GetHardDiskSerial2() const;
    std::string get_cpu_id_by_asm() const;
    // The two identification words, each printed with its bytes in memory order.
    static std::string cpuIdText(std::uint32_t signature, std::uint32_t features);
    std::string GetUserName() const;
    std::string GetHardDiskSerial() const;
    float GetHDDSize() const;
    std::string GetMacIMEI() const;
    // The build date as yyyymmdd.
    static std::string GetCompileDate();
    static std::string compileDate(std::string_view buildDate);
    static std::optional<std::string> GetIMEI() { return std::nullopt; }
    // Where the probes read the machine (a fixture tree in tests).
    void setMachineFacts(platform::MachineFacts facts) { m_machine = std::move(facts); }
    std::string m_strbundlename = "eTrade";  // the application's name in the record

private:
    struct SiteRefresh;
    const JyConfig* configuration() const;
    void makeClientInfo(bool quoteOnly);
    void setJobTimeout();
    void loginPart();
    void refreshSites(TradeSiteInfo& list, bool loaded, const std::optional<std::vector<TradeSite>>& configured,
                      bool flag, bool keepAnyRemembered);
    void loadTradeLists();
    void loadQuoteList(bool keepAnyRemembered);
    void quoteSettings();
    void startSearch(FastSiteSearch& search, const std::shared_ptr<TradeSiteInfo>& list, Bytes probeBody, bool quote);
    std::vector<std::int32_t> timeBounds() const;
    // Walk length of a market's table: the smaller of its size and the announced count.
    std::size_t walkLength(std::int32_t setcode) const;
    const std::vector<StockInfo>* table(std::int32_t setcode) const;
    // Appends the market's matches to `results` while it holds fewer than `limit`.
    void appendStockResults(std::int32_t setcode, std::string_view key, bool digits, std::vector<ProcessInfo>& results,
                            std::size_t limit) const;
    void indexCommands();
    void invalidateSearchIndexes();

    EComm* m_pEComm = nullptr;
    TradeConnection* m_pTradeComm = nullptr;
    platform::MainLoop& m_loop;
    std::shared_ptr<platform::SystemClock> m_wallClock;
    std::vector<std::string> m_timeArray;
    std::vector<CommandRecord> m_commandArray;
    // Made once with the command table: the result each command gives, and the first bytes
    // (letters folded) its signs begin with, so that most keys skip the table at once.
    std::vector<ProcessInfo> m_commandResults;
    std::bitset<256> m_commandFirsts;
    std::mt19937 m_rng{std::random_device{}()};
    FastSiteSearch m_hqSearch;
    FastSiteSearch m_jySearch;
    // The keyboard search's indexes of the two code tables, brought up to date by the search.
    mutable CodeSearchIndex m_szSearchIndex;
    mutable CodeSearchIndex m_shSearchIndex;
    platform::LivenessToken m_alive;

    // Trade session.
    int alert(const std::string& text);
    bool mustDropForRelogin() const;
    void appendPrefix(platform::Secret<std::string>& body, bool withAccountType) const;
    // The prefix and the current fund account (F121).
    void appendPrefixWithFund(platform::Secret<std::string>& body, bool withAccountType) const;
    // Orders 9, 111 and 114; without a feature id the settings form of the order.
    void orderBody(platform::Secret<std::string>& body, std::int16_t reqIndex, std::string_view gpCode,
                   std::string_view gpPrice, std::int32_t gpNum, std::int32_t bsFlag, bool zqflag, std::int32_t wtfs,
                   const std::optional<std::string_view>& featureid);
    void readShares(const ParseRecv* parser, bool wealth);
    bool sendBody(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                  const platform::Secret<std::string>& body);
    std::optional<Bytes> protect(std::string_view text) const;
    platform::Secret<std::string> unprotect(const std::optional<Bytes>& stored) const;
    void takeLoginAccounts(const ParseRecv& parser);

    TradeKeySettings m_keySettings;
    std::shared_ptr<TradePacketKey> m_packetKey;
    // Every trade password the broker may hold while changes are in doubt (DoubtJymm), oldest
    // first, the stored one among them; each protected as the stored one, with the number of
    // the late answer of the change that set it (0: none can come, or the one before them).
    struct DoubtedJymm {
        std::optional<Bytes> sealed;
        std::uint64_t hash = 0;
        std::uint64_t serial = 0;
    };
    // More changes given up in a row than this forget the oldest password but the stored one.
    static constexpr std::size_t kMaxDoubtedJymm = 4;
    std::vector<DoubtedJymm> m_jymmDoubts;
    void dropJymmDoubt();
    // The doubt ends with one password left, stored; else the stored one stays a candidate.
    void afterJymmSettled();
    AlertPresenter m_alertPresenter;
    InformPresenter m_informPresenter;
    InfoFetcher m_infoFetcher;
    std::unique_ptr<platform::WebPageFetch> m_pageFetch;
    // Fetches a page with the received bytes counted by network kind.
    void fetchPage(const std::string& url, PageDone done);
    // The same, with the body decoded as GB18030 (empty when it does not decode).
    void fetchGbPage(const std::string& url, std::function<void(const std::string&)> done);
    // Title, time and text of an information text page; a page without them changes nothing.
    void cutTextPage(std::string_view text);
    platform::ScopedTimer wtCHBTimer;
    bool m_chbRunning = false;
    platform::MachineFacts m_machine;
    std::optional<std::string> m_machinInfoAddress;  // the internet address of the cached record
};

}  // namespace etrade
