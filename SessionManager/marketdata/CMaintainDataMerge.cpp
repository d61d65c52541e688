// How a maintained stock merges quotes, snapshots and pushes into its held data.
#include "marketdata/CMaintainData.h"
#include "marketdata/HQRecordFields.h"
#include "marketdata/HQRecordLayout.h"
#include "appcore/XLog.h"
#include "clib/ClibDateTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>

using hqfields::CopyBytes;
using hqfields::Get;
using hqfields::Put;
using platform::Bytes;

namespace {

// Both the smallest step that counts as movement in a measure and the smallest price that counts
// as present.
constexpr double kEps = 0.0001;
constexpr size_t kQuoteAt = 96;
constexpr size_t kQuote = 120;
constexpr size_t kBarHead = 33;
constexpr size_t kBar = 36;
constexpr size_t kSnapHead = 99;
constexpr size_t kLevel = 20;

// The sections that count: at most three, the rest empty.
void Sections(const TRADETIME& rec, int o[4], int c[4]) {
  const int n = std::clamp<int>(rec.sectionCount, 0, 3);
  for (int i = 0; i < 4; ++i) {
    o[i] = i < n ? rec.sections[i][0] : 0;
    c[i] = i < n ? rec.sections[i][1] : 0;
  }
}

// Unused sections were set to 0-0 and add nothing. Sections 570-690 and 780-900 give 120 + 120 =
// 240 minutes.
int FullDay(const TRADETIME& rec) {
  int o[4], c[4];
  Sections(rec, o, c);
  int sum = 0;
  for (int i = 0; i < 4; ++i) sum += c[i] - o[i];
  return sum;
}

int LocalMinuteOfDay(INT64 t) {
  struct tm tm {};
  clibLocalTime(&tm, static_cast<time_t>(t));
  return tm.tm_hour * 60 + tm.tm_min;
}

// Where the sections of a quote answer start; -1 when it has none of that kind.
struct AnswerParts {
  int64_t extra = -1, levelTwo = -1, book = -1;
};

// The first six bytes count the records of each section, so the offsets shift with them. With a=1,
// b=1, c=d=0 and e=1, extra starts at 96+120=216 and levelTwo at 216+80=296. The book is measured
// back from the end: f=5 puts it 100 bytes before the end. An answer that fails the length check
// keeps -1 everywhere.
AnswerParts Parts(const Bytes& ans) {
  AnswerParts p;
  if (!HQAnswerLengthOk(4650, ans)) return p;
  const int64_t a = ans[0], b = ans[1], c = ans[2], d = ans[3], e = ans[4], f = ans[5];
  if (b > 0) p.extra = 96 + 120 * a;
  if (e > 0) p.levelTwo = 96 + 120 * a + 80 * b + 240 * (c + d);
  if (f > 0) p.book = static_cast<int64_t>(ans.size()) - 20 * f;
  return p;
}

}  // namespace

// Returns a row count, so the first minute is 1. With sections 570-690 and 780-900, minute 570
// gives 1, 571 gives 2 and 689 gives 120. Minute 780 gives 121, and 900 or later gives 240.
int CMaintainData::MinuteIndex(int nMinute, const TRADETIME& rec) {
  int o[4], c[4];
  Sections(rec, o, c);
  const int m = nMinute;
  int done = 0;
  if (m <= o[0]) return 1;
  for (int i = 0; i < 4; ++i) {
    // In the gap between two sections the index stays at the last minute of the earlier one, so
    // minute 700 still gives 120 and UpdateZST adds no rows during the break.
    if (i > 0 && m < o[i]) return done;
    if (m < c[i]) return done + (m - o[i]) + 1;
    done += c[i] - o[i];
  }
  return done;
}

// Tells UpdateZST how many rows the minute chart should have by now. A quote dated before today
// gives the full day at once.
int CMaintainData::CurrentMinuteIndex(const TRADETIME& rec) {
  const INT64 t = m_pSvr->Now() + m_pSvr->GetClockOffset();
  int m = 0;
  if (!m_bOtherMarket) {
    if (m_bPastDay) return static_cast<int16_t>(FullDay(rec));
    // Server time counts from UTC midnight, and 480 minutes move it to UTC+8. A remainder of 5400
    // seconds is 90 minutes, which gives 570, or 09:30.
    if (m_bServerClock && t > 0) m = static_cast<int>((t % 86400) / 60) + 480;
    // Without a usable server clock m is still 0 here, and the local clock takes over without the
    // offset.
    if (m == 0 || !m_bServerClock) m = LocalMinuteOfDay(m_pSvr->Now());
  } else {
    if (m_bPastDayOther) return static_cast<int16_t>(FullDay(rec));
    m = LocalMinuteOfDay(t);
    // A session that runs past midnight has a close above 1440. Early hours are therefore counted
    // on from the previous day: 01:00 is 60 and becomes 1500.
    if (rec.closeMinute > 1440 && m < rec.openMinute) m += 1440;
  }
  return static_cast<int16_t>(MinuteIndex(m, rec));
}

// Picks the codes whose quotes count the float at offset 114 into their volume. VolumeHands,
// VolumeMeasure and the tick flag in AddTick depend on this choice.
bool CMaintainData::AfterHoursBoard() const {
  return (m_nDoMain == 1 && (m_strCode.starts_with("688") || m_strCode.starts_with("689"))) ||
      (m_nDoMain == 0 && m_strCode.starts_with("30"));
}

// The extra volume is divided by 100, floored at zero and cut to a whole number. 1000 at offset 36
// with 250 at offset 114 gives 1002.
UINT CMaintainData::VolumeHands(const Bytes& quote) const {
  UINT v = Get<uint32_t>(quote, 36);
  if (AfterHoursBoard()) v += static_cast<UINT>(std::max(0.0, static_cast<double>(Get<float>(quote, 114)) / 100));
  return v;
}

// Turns volume into one growing number that also shows changes below a whole unit. A rest of 1 to
// 99 becomes the fraction, so 1000 with rest 37 gives 1000.37; other rests count as 0.
// AfterHoursBoard codes also add offset 114 over 100 uncut, so 250 there makes it 1002.87.
float CMaintainData::VolumeMeasure(const Bytes& quote, bool bOtherMarket) const {
  const double total = Get<uint32_t>(quote, 36);
  const int32_t rest = Get<int32_t>(quote, 54);
  const double r = rest >= 1 && rest <= 99 ? rest : 0;
  if (AfterHoursBoard())
    return static_cast<float>(total + r * 0.01 + static_cast<double>(Get<float>(quote, 114)) / 100);
  if (!bOtherMarket && r > 0) return static_cast<float>(total + r * 0.01);
  return static_cast<float>(total);
}

// An index is tracked by the float at offset 40 instead of by volume. m_fLastVol holds this figure
// when m_bIndex is set, so the two measures must not be mixed.
float CMaintainData::IndexMeasure(const Bytes& quote) const {
  return static_cast<float>(static_cast<double>(Get<float>(quote, 40)) / 10000);
}

// Every quote enters here, whether polled or pushed. A 4650 answer for a stock that already holds
// a quote, in mode 0 or 2, only refreshes the later fields. All others, including the first quote,
// take the full path through ProcessQuote. NotifyUpdates runs after the locks taken here are
// released.
void CMaintainData::GetNewHq(const Bytes& req, const BYTE* pAns, int nAnsLen, int nFuncID) {
  const Bytes ans = pAns && nAnsLen > 0 ? Bytes(pAns, pAns + nAnsLen) : Bytes{};
  if (!HQAnswerLengthOk(4650, ans) || ans[0] < 1) return;
  bool bRefresh = false;
  {
    std::lock_guard lock(m_csData);
    bRefresh = nFuncID == 4650 && m_bHQInfoSet && (m_nHQMaintainMode == 0 || m_nHQMaintainMode == 2);
  }
  if (bRefresh) {
    RefreshFromQuote(ans);
    NotifyUpdates(true, m_strCode.c_str(), m_nDoMain, ans.data(), static_cast<int>(ans.size()), false);
    return;
  }
  bool bComb = false, bTick = false;
  if (ProcessQuote(req, ans, nFuncID, bComb, bTick))
    NotifyUpdates(bComb, m_strCode.c_str(), m_nDoMain, ans.data(), static_cast<int>(ans.size()), bTick);
}

// Copies the quote only from byte 44 on. Time, prices and volume lie below that, so a polled
// answer can't overwrite them, and the baselines for ticks and staleness stay in step with
// m_quote.
void CMaintainData::RefreshFromQuote(const Bytes& ans) {
  const Bytes quote(ans.begin() + kQuoteAt, ans.begin() + kQuoteAt + kQuote);
  MLOG_INFO(0, "GetNewHq:[Time:%d:%d,Now:%f,NowVol:%d;CJBS:%d,Volume=%f,PHVolume=%f,]", Get<uint32_t>(quote, 0),
            Get<uint32_t>(quote, 4), Get<float>(quote, 28), Get<uint32_t>(quote, 36), Get<uint32_t>(quote, 82),
            Get<float>(quote, 40), Get<float>(quote, 114));
  std::lock_guard lock(m_csData);
  CopyBytes(m_ansHQInfo, 94, ans, 94, 1);
  CopyBytes(m_quote, 44, quote, 44, kQuote - 44);
  if (Get<uint8_t>(m_ansHQInfo, 0) == 1) CopyBytes(m_ansHQInfo, kQuoteAt + 44, quote, 44, kQuote - 44);
  if (ans[1] == 1) CopyBytes(m_extra, 0, ans, kQuoteAt + kQuote, 80);
  // Each answer has its own section counts, so the 240 bytes are located separately in both. If
  // either lacks the section, the held bytes stay.
  const AnswerParts held = Parts(m_ansHQInfo), now = Parts(ans);
  if (held.levelTwo >= 0 && now.levelTwo >= 0)
    CopyBytes(m_ansHQInfo, static_cast<size_t>(held.levelTwo), ans, static_cast<size_t>(now.levelTwo), 240);
  // Comes last because UpdateMaskedQuote reads the fields just copied into m_quote.
  if (m_bCombHQSet) UpdateMaskedQuote(ans);
}

// Sets the baselines that later quotes are compared with; the caller holds m_csData. Until both
// the quote and the tick list are held, each quote becomes its own baseline. IsStale then finds no
// growth, so ProcessQuote adds no tick and leaves the charts alone.
void CMaintainData::TakeStartValues(const Bytes& req, const Bytes& quote, bool& bSubscribe) {
  if (m_bHQInfoSet && m_bTickSet) return;
  m_bOtherMarket = m_nDoMain > 1;
  m_bIndex = Get<uint8_t>(m_descriptor, 78) != 0;
  m_fLastPrice = Get<float>(quote, 28);
  m_nLastVol = VolumeHands(quote);
  m_fLastVol = m_bIndex ? IndexMeasure(quote) : VolumeMeasure(quote, m_bOtherMarket);
  m_nLastRestVol = Get<int32_t>(quote, 54);
  if (m_bHQInfoSet) return;
  m_bHQInfoSet = true;
  m_reqHQInfo = req;
  // A fixed length of 42 keeps the byte writes below in bounds, however short the request was.
  m_reqHQInfo.resize(42, 0);
  m_reqHQInfo[26] = 1;
  m_reqHQInfo[27] = 1;
  m_reqHQInfo[31] = m_pSvr->GetServerType() == 1 ? 10 : 5;
  const UINT today = static_cast<UINT>(clibTimeToDate(static_cast<time_t>(m_pSvr->Now())));
  // Decided once, from the first quote. A date before today means the held day is complete, so
  // CurrentMinuteIndex returns all of its minutes.
  m_bPastDay = m_bPastDayOther = Get<uint32_t>(quote, 0) < today;
  // Only reported here, because the caller subscribes after it has let go of the lock.
  bSubscribe = m_nHQMaintainMode == 2;
}

// A quote is fresh only if trading moved on; a price change alone is not enough. After volume 1000
// with rest 37, a quote of 999 is stale, and so is 1000 with rest 37, but 1000 with rest 40 is
// fresh. An index must grow by at least kEps.
bool CMaintainData::IsStale(const Bytes& quote) {
  if (m_bIndex) return m_fLastVol + kEps > IndexMeasure(quote);
  const UINT v = VolumeHands(quote);
  const UINT total = Get<uint32_t>(quote, 36);
  const bool stale = v < m_nLastVol || (Get<int32_t>(quote, 54) == m_nLastRestVol && (v == m_nLastVol || total == 0));
  return stale;
}

// Stores the quote first and judges it afterwards, so m_quote and m_ansHQInfo take even a stale
// one. Only a fresh quote reaches the tick list, the last bar and the minute chart, and only then
// is true returned. The lock is dropped in the middle so that Subscribe runs without it.
bool CMaintainData::ProcessQuote(const Bytes& req, const Bytes& ans, int nFuncID, bool& bComb, bool& bTickAdded) {
  bool bSubscribe = false;
  {
    std::lock_guard lock(m_csData);
    bComb = m_bCombHQSet;
    std::copy_n(ans.begin() + kQuoteAt, kQuote, m_quote.begin());
    MLOG_INFO(0,
              "NewHq:[Time:%d:%d,Now:%f,NowVol:%d;CJBS:%d,Volume=%f,PHVolume=%f,LastVol=%d,fLastVol=%f,"
              "LastRestVol=%d]",
              Get<uint32_t>(m_quote, 0), Get<uint32_t>(m_quote, 4), Get<float>(m_quote, 28), Get<uint32_t>(m_quote, 36),
              Get<uint32_t>(m_quote, 82), Get<float>(m_quote, 40), Get<float>(m_quote, 114), m_nLastVol, m_fLastVol,
              m_nLastRestVol);
    m_ansHQInfo = ans;
    // Must come before TakeStartValues, which reads m_bIndex from byte 78 of this descriptor.
    std::copy_n(ans.begin() + 8, 88, m_descriptor.begin());
    TakeStartValues(req, m_quote, bSubscribe);
    if (ans[0] == 1 && ans[1] == 1) CopyBytes(m_extra, 0, ans, kQuoteAt + kQuote, 80);
    m_attach[45] = m_bIndex ? 1 : 0;
    CopyBytes(m_attach, 56, m_quote, 0, 8);
    CopyBytes(m_attach, 64, m_quote, 12, 32);
    CopyBytes(m_attach, 108, m_quote, 90, 8);
    if (m_bCombHQSet) UpdateMaskedQuote(ans);
  }
  if (bSubscribe) Subscribe(m_pSvr->GetServerType(), m_strCode.c_str(), m_nDoMain, false);
  bool bSwitch = false;
  {
    std::lock_guard lock(m_csData);
    if (IsStale(m_quote)) {
      // A push that trails the known volume by 2 or more shows that pushes lag behind. The
      // difference can't fall below zero, because a stale stock quote never has a total above
      // m_nLastVol.
      bSwitch = !m_bIndex && nFuncID == 111 && m_nLastVol - Get<uint32_t>(m_quote, 36) >= 2;
    } else {
      // NeedNewTick must run before AddTick, which moves the last price and volume that it
      // compares against.
      bTickAdded = m_bTickSet && NeedNewTick(m_quote, false) && AddTick(m_quote);
      if (m_bFXTSet) UpdateLastBar();
      // Forced, so a fresh quote reaches the chart even within the two-second limit.
      UpdateZST(true);
      return true;
    }
  }
  if (bSwitch) {
    MLOG_WARN(0, "推送数据比4680刷新慢,切换行情");
    SwitchToRefresh();
  }
  return false;
}

// Decides whether a quote deserves its own tick row. Growth in volume or a changed rest is enough.
// A price change alone counts for domains 0 and 1, but for higher ones only when bForce is set,
// and ProcessQuote passes false.
bool CMaintainData::NeedNewTick(const Bytes& quote, bool bForce) {
  // Minute 920 is 15:20 local time; descriptors with 44 in the first word get no ticks after it.
  if (Get<uint16_t>(m_descriptor, 0) == 44 && LocalMinuteOfDay(m_pSvr->Now()) > 920) return false;
  const float last = Get<float>(quote, 28);
  if (last < kEps) return false;
  if (Get<uint32_t>(quote, 36) == m_nLastVol && Get<int32_t>(quote, 54) != m_nLastRestVol) return true;
  const float measure = m_bIndex ? IndexMeasure(quote) : VolumeMeasure(quote, m_bOtherMarket);
  if (measure > m_fLastVol + kEps) return true;
  if (m_nDoMain >= 2 && !bForce) return false;
  return std::fabs(last - m_fLastPrice) > kEps;
}

// Appends one row holding the volume traded since the last baseline. The baselines move before the
// row is checked, so even after a refused row the next quote is measured from this one.
bool CMaintainData::AddTick(const Bytes& quote) {
  if (!HQAnswerLengthOk(4655, m_ansTick)) return false;
  const INT64 now = m_pSvr->Now();
  UINT seconds = 0;
  if (!m_bOtherMarket) {
    if (m_bServerClock) {
      // Seconds of the UTC day moved to UTC+8: 5400 becomes 34200, which is 09:30:00. The double
      // remainder keeps a negative time in range. The local clock branch gives whole minutes only,
      // and other markets keep 0.
      seconds = static_cast<UINT>(((now + m_pSvr->GetClockOffset()) % 86400 + 86400) % 86400 + 28800);
    } else {
      seconds = static_cast<UINT>(LocalMinuteOfDay(now) * 60);
    }
  }
  const float price = Get<float>(quote, 28);
  int32_t volume = 0;
  uint16_t flag = 0;
  if (m_bIndex) {
    volume = static_cast<int32_t>(static_cast<double>(IndexMeasure(quote)) - m_fLastVol);
    m_fLastVol = IndexMeasure(quote);
    m_nLastVol = Get<uint32_t>(quote, 36);
    flag = 2;
  } else {
    volume = m_bOtherMarket ? static_cast<int32_t>(VolumeMeasure(quote, true) - m_fLastVol)
                            : static_cast<int32_t>(VolumeHands(quote) - m_nLastVol);
    m_fLastVol = VolumeMeasure(quote, m_bOtherMarket);
    m_nLastVol = VolumeHands(quote);
    m_nLastRestVol = Get<int32_t>(quote, 54);
    flag = AfterHoursBoard() && Get<float>(quote, 114) > 0.00009f ? 5 : Get<uint8_t>(quote, 52);
  }
  m_fLastPrice = price;
  const size_t rows = Get<uint16_t>(m_ansTick, 29);
  // A negative volume, or one equal to the whole day's total, points to a lost baseline and is
  // refused. The first row is exempt, since there the day's total may be the true difference.
  const bool fits = volume >= 0 && static_cast<UINT>(volume) != Get<uint32_t>(quote, 36);
  if (!fits && rows != 0) {
    MLOG_WARN(0, "Tick Err:[Time:%u,Now:%f,NowVol:%d;VolInStock_dif:%d,Flag=%d]", seconds, price,
              Get<uint32_t>(quote, 36), volume, flag);
    MLOG_WARN(0, "Tick Err:[LastpRICE=%f,LastVolume=%f,Num=%d]", m_fLastPrice, m_fLastVol, static_cast<int>(rows));
    return false;
  }
  MLOG_INFO(0, "Tick:[Time:%u,Now:%f,NowVol:%d;VolInStock_dif:%d,Flag=%d]", seconds, price, Get<uint32_t>(quote, 36),
            volume, flag);
  const size_t at = hqlayout::kTickHead + hqlayout::kRow * rows;
  // The resize also cuts off any attachment behind the old rows, so the new row follows them
  // directly. The attachment is put back at the end when byte 28 says there is one.
  m_ansTick.resize(at + hqlayout::kRow);
  Put<uint32_t>(m_ansTick, at, seconds);
  Put<float>(m_ansTick, at + 4, price);
  Put<int32_t>(m_ansTick, at + 8, volume);
  Put<int32_t>(m_ansTick, at + 12, 0);
  Put<uint16_t>(m_ansTick, at + 16, flag);
  Put<uint16_t>(m_ansTick, 29, static_cast<uint16_t>(rows + 1));
  if (m_ansTick[28] == 1) m_ansTick.insert(m_ansTick.end(), m_attach.begin(), m_attach.end());
  return true;
}

// The day's total less all rows but the last: 1000 with 940 in earlier rows leaves 60. Index rows
// hold hundredths of the measure, so a measure of 50 and a sum of 4800 give (50-48)*100=200. A
// negative result is cut to 0 here for an index, and by UpdateZST for the rest.
int CMaintainData::LastMinuteVolume(const Bytes& quote, const Bytes& chart) const {
  const size_t n = Get<uint16_t>(chart, 33);
  double sum = 0;
  for (size_t i = 0; i + 1 < n; ++i) sum += Get<uint32_t>(chart, hqlayout::kChartHead + hqlayout::kRow * i + 10);
  if (m_bIndex && !m_bOtherMarket) {
    const double d = (static_cast<double>(IndexMeasure(quote)) - sum / 100) * 100;
    return d < 0 ? 0 : static_cast<int>(d);
  }
  return static_cast<int>(static_cast<double>(Get<uint32_t>(quote, 36)) - sum);
}

// Brings the minute chart up to the current minute, then writes the quote into its last row.
// ProcessQuote calls it with m_csData already held, so that mutex has to be recursive.
bool CMaintainData::UpdateZST(bool bForce) {
  std::lock_guard lock(m_csData);
  const INT64 now = m_pSvr->Now();
  if (!m_bZSTSet || (!bForce && now - m_tZSTUpdate <= 2)) return false;
  if (!HQAnswerLengthOk(4653, m_ansZST)) return false;
  const int market = Get<uint16_t>(m_reqHQInfo, 2);
  const std::string code(
      reinterpret_cast<const char*>(m_reqHQInfo.data() + std::min<size_t>(4, m_reqHQInfo.size())),
      strnlen(reinterpret_cast<const char*>(m_reqHQInfo.data() + std::min<size_t>(4, m_reqHQInfo.size())),
              m_reqHQInfo.size() > 4 ? std::min<size_t>(22, m_reqHQInfo.size() - 4) : 0));
  TRADETIME rec = FindTradeTimeRecord(static_cast<short>(market), code.c_str());
  // These codes trade on to minute 930, which is 15:30. The change is made in the local copy of
  // the record, and the count test keeps the section index in bounds.
  if (((market == 1 && code.starts_with("204")) || (market == 0 && code.starts_with("131"))) && rec.sectionCount > 0 &&
      rec.sectionCount <= 5)
    rec.sections[rec.sectionCount - 1][1] = 930;
  const int n = Get<uint16_t>(m_ansZST, 33);
  const int index = CurrentMinuteIndex(rec);
  // Zero or negative when the chart already reaches the current minute; then no row is added, but
  // the last one is still refreshed.
  const int missing = index - n;
  Bytes ref(hqlayout::kRow, 0);
  if (n > 0) {
    CopyBytes(ref, 0, m_ansZST, hqlayout::kChartHead + hqlayout::kRow * static_cast<size_t>(n - 1), hqlayout::kRow);
  } else {
    // An empty chart starts from the quote's time: 93015 gives 9*60 + 30 = 570.
    const UINT hhmmss = Get<uint32_t>(m_quote, 4);
    Put<uint16_t>(ref, 0, static_cast<uint16_t>(hhmmss / 10000 * 60 + hhmmss / 100 % 100));
  }
  const bool attach = m_ansZST[28] == 1;
  int count = n;
  if (missing > 0) {
    MLOG_NOTICE(0, "补全分钟线个数=%d", missing);
    // Drops the attachment so that new rows join the old ones; it is appended again after the last
    // new row.
    m_ansZST.resize(hqlayout::kChartHead + hqlayout::kRow * static_cast<size_t>(n));
    for (int i = 1; i <= missing; ++i) {
      Bytes point = ref;
      Put<uint16_t>(point, 0, static_cast<uint16_t>(Get<uint16_t>(ref, 0) + i));
      // Added minutes repeat the reference row's prices but no volume, since copied volume would
      // be counted twice in LastMinuteVolume.
      Put<uint32_t>(point, 10, 0);
      m_ansZST.insert(m_ansZST.end(), point.begin(), point.end());
    }
    count = index;
    // Must be written before LastMinuteVolume runs, because that reads the row count from here.
    Put<uint16_t>(m_ansZST, 33, static_cast<uint16_t>(count));
    MLOG_INFO(0, "has_attachinfo=%d", attach ? 1 : 0);
    if (attach) m_ansZST.insert(m_ansZST.end(), m_attach.begin(), m_attach.end());
  }
  if (count > 0) {
    const size_t at = hqlayout::kChartHead + hqlayout::kRow * static_cast<size_t>(count - 1);
    int volume = LastMinuteVolume(m_quote, m_ansZST);
    if (volume < 0) {
      MLOG_INFO(0, "ZST:[Minute:%d,Now:%f,Average:%f;NowVol:%d;AllVol:%d]", Get<uint16_t>(m_ansZST, at),
                Get<float>(m_quote, 28), Get<float>(m_quote, 94), volume, Get<uint32_t>(m_quote, 36));
      volume = 0;
    }
    Put<float>(m_ansZST, at + 2, Get<float>(m_quote, 28));
    Put<float>(m_ansZST, at + 6, Get<float>(m_quote, 94));
    Put<int32_t>(m_ansZST, at + 10, volume);
    CopyBytes(m_ansZST, at + 14, m_quote, 32, 4);
  }
  m_tZSTUpdate = now;
  return true;
}

// Overwrites the last bar with the quote's own prices and total volume instead of merging them
// with what the bar held. The size check keeps the writes inside the rows.
void CMaintainData::UpdateLastBar() {
  std::lock_guard lock(m_csData);
  const size_t n = Get<uint16_t>(m_ansFXT, 27);
  if (n == 0 || m_ansFXT.size() < kBarHead + kBar * n) return;
  const size_t at = kBarHead + kBar * (n - 1);
  const float o = Get<float>(m_quote, 16), h = Get<float>(m_quote, 20), l = Get<float>(m_quote, 24),
              c = Get<float>(m_quote, 28);
  float open = o, high = h, low = l, close = c;
  if (o > kEps && h > kEps && l > kEps && c > kEps) {
    high = std::max(h, c);
    low = std::min(l, c);
  } else {
    // Stands in for missing prices: the open if present, otherwise the previous bar's close when
    // at least three bars exist, otherwise 0. Open 10 and close 10.2 without high or low become
    // high 10.2 and low 10.
    const float g = o > kEps ? o : (n >= 3 ? Get<float>(m_ansFXT, at - kBar + 20) : 0.0f);
    open = o > kEps ? o : g;
    close = c > kEps ? c : g;
    high = h > kEps ? h : g;
    low = l > kEps ? l : g;
    high = std::max({high, open, close});
    low = std::min({low, open, close});
  }
  Put<float>(m_ansFXT, at + 8, open);
  Put<float>(m_ansFXT, at + 12, high);
  Put<float>(m_ansFXT, at + 16, low);
  Put<float>(m_ansFXT, at + 20, close);
  UINT volume = Get<uint32_t>(m_quote, 36);
  if (Get<uint8_t>(m_descriptor, 77) != 0) volume *= static_cast<UINT>(std::max(0.0f, Get<float>(m_descriptor, 69)));
  Put<uint32_t>(m_ansFXT, at + 28, volume);
}

namespace {

enum SlotSource { kQuoteField, kExtra, kBook, kLevelTwo, kDescriptor86 };

// Maps one mask bit to the place of its four bytes: a source section and the offset within it.
struct Slot {
  int bit;
  SlotSource source;
  size_t offset;
};

// clang-format off
constexpr Slot kMask1[] = {
    {0, kQuoteField, 12}, {1, kQuoteField, 16}, {2, kQuoteField, 20}, {3, kQuoteField, 24},
    {4, kQuoteField, 28}, {5, kQuoteField, 36}, {6, kQuoteField, 86}, {7, kQuoteField, 40},
    {8, kQuoteField, 44}, {9, kQuoteField, 48}, {16, kExtra, 32},     {17, kBook, 0},
    {18, kBook, 10},      {20, kQuoteField, 4}, {23, kQuoteField, 78}, {24, kBook, 4},
    {25, kBook, 14},      {26, kLevelTwo, 24},  {27, kQuoteField, 90}, {29, kExtra, 42},
};
// Bits count from 0 again for the second mask, so the same bit number means another field than in
// kMask1.
constexpr Slot kMask2[] = {
    {4, kQuoteField, 58},  {5, kLevelTwo, 28},  {6, kQuoteField, 94},  {7, kQuoteField, 66},
    {8, kLevelTwo, 48},    {14, kQuoteField, 114}, {15, kQuoteField, 102}, {16, kLevelTwo, 72},
    {17, kLevelTwo, 76},   {23, kLevelTwo, 68}, {24, kLevelTwo, 52},   {25, kLevelTwo, 56},
    {26, kDescriptor86, 0}, {27, kLevelTwo, 60}, {28, kLevelTwo, 64},  {29, kLevelTwo, 44},
};
// clang-format on

}  // namespace

// Refills the masked answer in place. Its first eight bytes are two masks, and each set bit owns
// four bytes from offset 94 on, in bit order. Bits 0 and 4 in the first mask use 94 and 98, and
// the second mask then starts at 102.
void CMaintainData::UpdateMaskedQuote(const Bytes& ans) {
  std::lock_guard lock(m_csData);
  const AnswerParts parts = Parts(ans);
  size_t slot = 94;
  auto walk = [&](uint32_t mask, const Slot* table, size_t count) {
    for (int bit = 0; bit < 32; ++bit) {
      if ((mask & (1u << bit)) == 0) continue;
      const Slot* s = std::find_if(table, table + count, [bit](const Slot& x) { return x.bit == bit; });
      // A bit without an entry, or one whose section is absent, keeps its old bytes. Its slot is
      // still passed over, because later fields would otherwise land in the wrong place.
      if (s != table + count) {
        switch (s->source) {
        case kQuoteField: CopyBytes(m_ansCombHQ, slot, m_quote, s->offset, 4); break;
        case kExtra:
          if (parts.extra >= 0) CopyBytes(m_ansCombHQ, slot, ans, static_cast<size_t>(parts.extra) + s->offset, 4);
          break;
        case kBook:
          if (parts.book >= 0) CopyBytes(m_ansCombHQ, slot, ans, static_cast<size_t>(parts.book) + s->offset, 4);
          break;
        case kLevelTwo:
          if (parts.levelTwo >= 0)
            CopyBytes(m_ansCombHQ, slot, ans, static_cast<size_t>(parts.levelTwo) + s->offset, 4);
          break;
        case kDescriptor86: Put<uint32_t>(m_ansCombHQ, slot, Get<uint8_t>(m_descriptor, 86)); break;
        }
      }
      slot += 4;
    }
  };
  const uint32_t mask1 = Get<uint32_t>(m_ansCombHQ, 0), mask2 = Get<uint32_t>(m_ansCombHQ, 4);
  walk(mask1, kMask1, std::size(kMask1));
  walk(mask2, kMask2, std::size(kMask2));
}

// Lays a pushed snapshot over a full answer, so that the result can go through GetNewHq like a
// polled one. It changes only the caller's copy; a member is read just for the index flag.
void CMaintainData::MergePush(Bytes& ans, const BYTE* pRecord, int nLen) {
  const Bytes snap(pRecord, pRecord + nLen);
  if (Get<uint8_t>(ans, 0) == 1 && ans.size() >= kQuoteAt + kQuote) {
    const size_t q = kQuoteAt;
    CopyBytes(ans, q + 12, snap, 43, 16);
    // A push without a price keeps the last one instead of setting it to zero.
    if (Get<float>(snap, 59) > 0.00009f) CopyBytes(ans, q + 28, snap, 59, 4);
    CopyBytes(ans, q + 36, snap, 67, 4);
    CopyBytes(ans, q + 32, snap, 63, 4);
    CopyBytes(ans, q + 54, snap, 71, 4);
    CopyBytes(ans, q + 40, snap, 75, 4);
    CopyBytes(ans, q + 74, snap, 79, 4);
    CopyBytes(ans, q + 66, snap, 83, 4);
    CopyBytes(ans, q + 52, snap, 87, 2);
    CopyBytes(ans, q + 118, snap, 89, 1);
    CopyBytes(ans, q + 114, snap, 90, 4);
    CopyBytes(ans, q + 4, snap, 35, 4);
    CopyBytes(ans, q + 8, snap, 39, 4);
    MLOG_INFO(0, "PushData ItemNum=%d Now=%f,Open=%f,Close=%f,Vol=%d,Time=%d", Get<int32_t>(snap, 39),
              Get<float>(snap, 59), Get<float>(snap, 47), Get<float>(snap, 43), Get<uint32_t>(snap, 67),
              Get<uint32_t>(snap, 35));
  }
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): signed level counts; one below 1 merges nothing
  const int pushed = Get<int8_t>(snap, 24), held = Get<int8_t>(ans, 5);
  bool bIndex = false;
  {
    std::lock_guard lock(m_csData);
    bIndex = m_bIndex;
  }
  if (pushed > 0 && held > 0 && !bIndex) {
    const size_t levels = static_cast<size_t>(std::min(pushed, held));
    // The book closes the answer, so its start is found from the end using the held count. With 10
    // held and 5 pushed, writing starts 200 bytes before the end and replaces 100; the other five
    // levels stay.
    CopyBytes(ans, ans.size() - kLevel * static_cast<size_t>(held), snap, kSnapHead, kLevel * levels);
    MLOG_INFO(0, "PushData has_bspnum=%d ----------------\r\n", pushed);
    if (pushed != 5 && pushed != 10) MLOG_INFO(0, "PushData 数据异常 has_bspnum=%d ----------------\r\n", pushed);
  }
}

// Checks the record, merges it into a copy of the held answer and sends that through GetNewHq.
// Without a held quote there is nothing to merge into, and the push is dropped.
void CMaintainData::ApplyPush(const BYTE* pRecord, int nLen, int nFuncID) {
  if (!pRecord || nLen <= 0 || !HQSnapshotRecordOk(std::span<const uint8_t>(pRecord, static_cast<size_t>(nLen))))
    return;
  Bytes ans, req;
  {
    std::lock_guard lock(m_csData);
    if (!m_bHQInfoSet) return;
    if (nFuncID == 111) {
      // Noted before the mode test, so the time of the last push stays current even when the push
      // itself is ignored.
      m_tLastPush = m_pSvr->Now();
      if (m_nHQMaintainMode != 2) return;
    }
    ans = m_ansHQInfo;
    req = m_reqHQInfo;
    const int held = Get<uint8_t>(ans, 5), pushed = pRecord[24];
    // For server type 1 a push with another number of levels is dropped whole, since its book
    // would cover only part of the held one. Indexes are exempt, as MergePush leaves their book
    // alone.
    if (held != pushed && m_pSvr->GetServerType() == 1 && !m_bIndex) {
      MLOG_WARN(0, "接到的推送数据和原始行情数据盘口个数不一致(%d,%d)", held, pushed);
      return;
    }
  }
  MergePush(ans, pRecord, nLen);
  GetNewHq(req, ans.data(), static_cast<int>(ans.size()), nFuncID);
}
