#pragma once

#include "records/Appearance.h"
#include "records/Color.h"
#include "records/DataLitj.h"
#include "records/GdInfo.h"
#include "records/HqParamInfo.h"
#include "records/HttpProxyInfo.h"
#include "records/JjInfo.h"
#include "records/JyParamInfo.h"
#include "records/LoginInfo.h"
#include "records/ParseRecv.h"
#include "records/QsConfig.h"
#include "records/ScInfo.h"
#include "records/StyleParams.h"
#include "records/TextMeasurer.h"
#include "records/TradeSiteInfo.h"
#include "records/Tradeccf.h"
#include "records/VersionParam.h"
#include "records/YhxxInfo.h"
#include "records/ZjgfInfoClass.h"
#include "records/ZxLinkInfo.h"
#include "records/gridCellInfoForCache.h"
#include "records/localCache.h"

#include "foundation/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

// One row of an answer page built from cached records: the cell texts in column order and
// the row's text colour.
struct CacheRow {
    std::vector<std::string> cells;
    Color color;

    bool operator==(const CacheRow&) const = default;
};

// The state of the terminal's current client: configuration, site lists, settings, the
// logged-in customer's accounts, rules and funds summaries, the trade control constants and
// the lock flags; and the questions order entry, the query pages and the request builders
// ask of them (which holder account trades a code, which exchange a code belongs to, which
// fund account is current). Main thread only.
//
// Records are held by shared pointer: a view may keep one across answers, and dropping the
// client state never empties a record another holder still uses. Absent records are null.
class ClientInfo {
public:
    explicit ClientInfo(std::shared_ptr<platform::SystemClock> clock = platform::RealSystemClock::instance());

    // Lock flags and login results.
    bool m_blocking = false;  // the trading screen is locked
    bool m_DBPHZblocking = true;  // the collateral-transfer panel is locked
    std::int16_t m_nQsbs = 0;  // broker id
    std::int16_t m_QorRealBranchID = 0;
    std::int16_t m_nKhqx = 0;
    bool m_bKfsjjflag = true;
    bool m_bggflag = true;
    bool m_bqhflag = true;
    bool m_bgpflag = true;
    bool m_bGetMaxBuy = false;
    bool m_bxyjyflag = false;  // credit (margin) account
    bool m_bgtbs = false;
    bool m_bonlyinithqinfo = false;  // only the quote side is set up
    bool m_blcflag = true;
    std::int16_t m_nZhlb = 0;
    std::int16_t m_nRealZjzhNum = 0;
    std::int16_t m_nrealIndex = 0;  // current entry of m_realzjzh
    std::int64_t m_nlastjyopertime = 0;  // last trade operation, seconds since 1970 UTC

    std::shared_ptr<GdInfo> gdinfos = std::make_shared<GdInfo>();
    std::shared_ptr<ScInfo> scinfos = std::make_shared<ScInfo>();
    std::shared_ptr<JjInfo> jjinfos = std::make_shared<JjInfo>();
    std::shared_ptr<JjInfo> lcinfos = std::make_shared<JjInfo>();
    std::shared_ptr<localCache> caches;
    std::string m_zjzh;  // fund account of the login
    std::shared_ptr<YhxxInfo> yhxxs = std::make_shared<YhxxInfo>();
    std::shared_ptr<QsConfig> qsconfigs;
    std::shared_ptr<HqParamInfo> hqParams;
    std::shared_ptr<DataLitj> dataLltjs;
    std::shared_ptr<ZxLinkInfo> zxLinks = std::make_shared<ZxLinkInfo>();
    std::shared_ptr<Tradeccf> tradeccf = std::make_shared<Tradeccf>();
    std::shared_ptr<TradeSiteInfo> localjysites = std::make_shared<TradeSiteInfo>();
    std::shared_ptr<TradeSiteInfo> localhqsites = std::make_shared<TradeSiteInfo>();
    std::shared_ptr<TradeSiteInfo> localxyjysites = std::make_shared<TradeSiteInfo>();
    std::optional<std::vector<std::string>> m_realzjzh;  // further fund accounts of the login
    std::string m_strKhqxmc;
    std::string m_strQorWtfs;
    std::string m_username;
    std::string m_jjzjzh;
    std::shared_ptr<LoginInfo> logininfos;
    std::shared_ptr<MultizhLogininfo> multilogininfos = std::make_shared<MultizhLogininfo>();
    std::shared_ptr<JyParamInfo> jyParams;
    std::optional<std::string> dldzxy;
    std::shared_ptr<StyleParams> styleParams;
    std::shared_ptr<VersionParam> versionParams = std::make_shared<VersionParam>();
    std::shared_ptr<gridCellInfoForCache> gridCellCache = std::make_shared<gridCellInfoForCache>();
    std::shared_ptr<HttpProxyInfo> httpProxyInfo;
    std::string m_straxinfo;

    // Funds summaries, copied whole in and out.
    st_zjgfinfo stzjgf{};
    st_zjgfinfo stzjgfjj{};
    st_zjgfinfo stzjgflc{};
    st_zjgfinfo strawzjgf{};
    st_zjgfinfo strawzjgfjj{};
    st_zjgfinfo strawzjgflc{};

    // --- market rules and holder accounts ---

    // Index in scinfos->m_scinfos of the rule whose code prefix begins `code` and is the
    // longest (the first of equal ones), for market `setcode` or any market with -1; -1
    // when no rule applies.
    std::int32_t GetNowSC(std::string_view code, std::int32_t setcode) const;
    std::optional<ScStrucInfo> GetScStructInfo(std::string_view code, std::int32_t setcode) const;
    // Price decimals of a code, the one answer the decoders, the quote views and the order
    // page share: its rule's when a rule covers it, else the usual ones of its kind.
    std::int32_t GetPriceDecimals(std::string_view code, std::int32_t setcode) const;
    // The usual price decimals of a code's kind: three for funds, repos, Shanghai B shares
    // and the other codes quoted in tenths of a fen, two for everything else. Never 0: a
    // code that no rule covers must not be rounded to whole yuan.
    static std::int32_t KindPriceDecimals(std::string_view code);
    // 0 Shenzhen, 1 Shanghai, 2 undetermined: a rule's market, else `setcode` when it is 0
    // or 1, else what the code's prefix tells.
    std::int32_t GetDomainFromCode(std::string_view code, std::int32_t setcode) const;
    // Holder account type of a code (wttype of GdmxInfo), or -1.
    std::int16_t GetScNoZS_FromCode(std::string_view code, std::int32_t setcode) const;
    // The holder account to trade `code` with: `current` when it fits, else the market's
    // main (credit) holder, or nothing.
    std::optional<GdmxInfo> AutoChangeGddm(const GdmxInfo* current, std::string_view code, bool xyflag,
                                           std::int32_t setcode) const;

    // --- accounts, currency, lock ---

    // The current fund account; an out-of-range m_nrealIndex is reset to 0.
    std::string GetZjzh();
    // Points the archive cache at the account of this login (broker id and fund account).
    // Without a fund account the per-account archives are off, so that logins without
    // one never share files.
    void initcache();
    static std::int32_t GetBzFromZhlb(std::int32_t zhlb);
    static std::string GetBzStr(std::int32_t bz);
    bool IsJyAutoLock();
    void jyhasoper();

    // --- answer pages from cached records ---
    // Each appends rows for records StartIndex.. (from 1), at most ReqLines, to `rows`;
    // widens the columns of `parse` to the cell texts; writes the total to `rownum` and
    // true to `sucflag`; returns the empty text.
    std::string GetGdCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                               std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag);
    std::string GetJjgsCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                 std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const;
    std::string GetJjzhCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                 std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const;
    std::string GetJjdmCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                 std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const;
    std::string GetLcgsCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                 std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const;
    std::string GetLczhCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                 std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const;
    std::string GetLcdmCacheInfo(std::vector<CacheRow>& rows, ParseRecv* parse, std::int32_t StartIndex,
                                 std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag) const;

    // --- colours and text attributes ---
    // The font name is not used: the system font of `fontSize` is taken.
    static TextAttributes getAttributes(std::string_view fontName, double fontSize, Color color,
                                        std::int32_t alignment);
    static Color GetUIColorFromJjbs(std::int32_t flag);
    Color GetUIColorFromfdyk(float amount) const;
    // Black, or white in the dark appearance from system version 10.14 on.
    Color textColor() const;

    // Measuring and appearance come from the interface kit. Without a measurer columns are
    // not widened; without an appearance it counts as light.
    void setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer) { m_measurer = std::move(measurer); }
    void setAppearance(std::shared_ptr<const Appearance> appearance) { m_appearance = std::move(appearance); }
    void setProductVersion(double version) { m_productVersion = version; }

private:
    std::int64_t nowSeconds() const;
    void widenColumns(ParseRecv* parse, const std::vector<std::string>& cells) const;
    template <class Item, class MakeRow>
    void page(const std::vector<Item>& items, std::int32_t total, std::vector<CacheRow>& rows, ParseRecv* parse,
              std::int32_t StartIndex, std::int32_t ReqLines, std::int32_t& rownum, bool& sucflag,
              MakeRow&& makeRow) const;

    std::shared_ptr<platform::SystemClock> m_clock;
    std::shared_ptr<const TextMeasurer> m_measurer;
    std::shared_ptr<const Appearance> m_appearance;
    double m_productVersion = kSystemProductVersion;
};

}  // namespace etrade
