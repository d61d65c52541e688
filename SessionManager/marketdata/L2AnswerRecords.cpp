/*
 * Converts the SDK's JSON into quote records with fixed byte offsets. Each builder sizes a zeroed
 * buffer from the clamped row or level count, then writes numbers through Whole or Float, so bytes
 * it doesn't write stay 0. The tick list and minute chart take market, code and attach flag from
 * the request. FillAttach runs after them and finds its block from the flag and count already in
 * the record, so both must be written before it is called. The order queue and snapshot take
 * market and code as arguments instead.
 */
#include "marketdata/L2AnswerRecords.h"

#include "marketdata/HQRecordFields.h"
#include "marketdata/HQRecordLayout.h"
#include "appcore/JsonMembers.h"
#include "docs/CJsonVariant.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace l2records {

namespace {

using hqfields::Put;

constexpr size_t kCodeField = 22;
constexpr int kQueueSide = 50;
constexpr int kMaxLevels = 127;  // the level count is a signed byte
constexpr size_t kMaxRows = 65535;  // row counts are 16-bit

// Anything but an array counts as 0, so the loops over a missing or mistyped member simply do not
// run.
int Count(CJsonVariant* pArray) {
  return CJsonVariant::GetType(pArray) == JT_ARRAY ? CJsonVariant::GetCount(pArray) : 0;
}

// An index outside the array gives an empty reference. Callers lean on this: an empty "sellList"
// is asked for element -1, and an empty chart for element 0.
CJsonRef Element(CJsonVariant* pArray, int nIndex) {
  if (nIndex < 0 || nIndex >= Count(pArray)) return CJsonRef();
  return CJsonRef(CJsonVariant::GetItem(pArray, nIndex));
}

// Numeric text is converted like a number. Infinity and NaN become 0 here, so the divisions and
// roundings in the builders start from a finite value.
double Value(CJsonVariant* h) {
  const int nType = CJsonVariant::GetType(h);
  if (nType != JT_NUMBER && nType != JT_STRING) return 0;
  const double d = CJsonVariant::AsDouble(h);
  return std::isfinite(d) ? d : 0;
}

double Number(CJsonVariant* pObject, LPCSTR lpszKey) { return Value(jsonmember::Member(pObject, lpszKey).get()); }

double NumberAt(CJsonVariant* pArray, int nIndex) { return Value(Element(pArray, nIndex).get()); }

std::string MemberText(CJsonVariant* pObject, LPCSTR lpszKey) {
  CJsonRef value = jsonmember::Member(pObject, lpszKey);
  const int nType = CJsonVariant::GetType(value.get());
  if (nType != JT_STRING && nType != JT_NUMBER) return {};
  return CJsonVariant::AsStr(value.get()).GetString();
}

// Whole part, clamped into the integer type.
template <class T>
T Whole(double d) {
  // The range tests come before the cast because casting a double outside the integer's range is
  // undefined. For uint16_t, -3.7 gives 0 and 70000 gives 65535. The upper test must be >=: the
  // int64_t maximum becomes 2^63 as a double, which no longer fits the type.
  if (!std::isfinite(d)) return 0;
  d = std::trunc(d);
  if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(d);
}

// Narrowing a double beyond the float range is undefined, hence the clamp to FLT_MAX on both sides
// first.
float Float(double d) {
  if (!std::isfinite(d)) return 0;
  return static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// The integer the last n characters of a text read as (digits only; anything else ends it).
int64_t LastDigits(const std::string& text, size_t n) {
  // With n = 6, "20240102093015" leaves "093015", which reads as 93015; the explicit base 10 keeps
  // the leading zero from meaning octal. A shorter text is used whole and an empty one gives 0.
  const std::string tail = text.size() > n ? text.substr(text.size() - n) : text;
  return std::strtoll(tail.c_str(), nullptr, 10);
}

// Writes no terminator: the NUL is the zero already in the buffer, so nMaxChars has to be one
// below the field width where one is needed. The caller guarantees the room.
void PutCode(Bytes& b, size_t at, const std::string& code, size_t nMaxChars) {
  const size_t n = std::min(code.size(), nMaxChars);
  std::copy_n(code.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Splits the decimal digits in pairs: 93015 is 9 x 3600 + 30 x 60 + 15 = 34215.
int64_t SecondsOfDay(int64_t hhmmss) { return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100; }

int16_t TickStatus(const std::string& status) {
  if (status == "B") return 0;
  if (status == "S") return 1;
  return -1;
}

// The quantities of one side: entries of "QUANTITY_", whole lots, at most 50.
int PutQuantities(Bytes& b, size_t at, CJsonVariant* pLevel) {
  CJsonRef list = jsonmember::Member(pLevel, "QUANTITY_");
  const int n = std::min(Count(list.get()), kQueueSide);
  // Each quantity is divided by 100 and its fraction cut, so 1250 is stored as 12; results above
  // 65535 are stored as 65535.
  for (int i = 0; i < n; ++i)
    Put<uint16_t>(b, at + 2 * static_cast<size_t>(i), Whole<uint16_t>(NumberAt(list.get(), i) / 100));
  // The number written, not the list's length, because the caller places the other side right
  // behind these entries.
  return n;
}

// Fills the order lists; answers the number of entries of both "QUANTITY_" lists.
std::pair<int, int> PutQueueLists(Bytes& b, CJsonVariant* pData) {
  CJsonRef buyList = jsonmember::Member(pData, "buyList");
  CJsonRef sellList = jsonmember::Member(pData, "sellList");
  // The buy side uses the first element of its list and the sell side the last one of its own.
  CJsonRef best = Element(buyList.get(), 0);
  CJsonRef worst = Element(sellList.get(), Count(sellList.get()) - 1);
  // The sell quantities follow the buy ones without a gap: after 3 buys they start at 40 + 6 = 46.
  // Two full sides of 50 end at byte 240, inside the 242 of the record.
  const int nBuy = PutQuantities(b, 40, best.get());
  PutQuantities(b, 40 + 2 * static_cast<size_t>(nBuy), worst.get());
  // These are the full list lengths, which can be above the 50 entries stored for a side.
  CJsonRef buyQ = jsonmember::Member(best.get(), "QUANTITY_");
  CJsonRef sellQ = jsonmember::Member(worst.get(), "QUANTITY_");
  return {Count(buyQ.get()), Count(sellQ.get())};
}

Bytes QueueHead(int nMarket, const std::string& code) {
  Bytes b(kQueueSize, 0);
  Put<uint16_t>(b, 0, static_cast<uint16_t>(nMarket));
  PutCode(b, 2, code, kCodeField - 1);
  return b;
}

}  // namespace

int RequestMarket(const Bytes& request) { return platform::ByteReader(request).at<int16_t>(2); }

// A field without a NUL is taken whole, all 22 bytes.
std::string RequestCode(const Bytes& request) {
  const auto field = platform::ByteReader(request).sub(4, kCodeField);
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

Bytes BuildTickList(CJsonVariant* pData, const Bytes& request) {
  const platform::ByteReader req(request);
  const int8_t attach = req.at<int8_t>(36);
  const size_t n = std::min<size_t>(static_cast<size_t>(Count(pData)), kMaxRows);
  // An empty array still gets room for one zero row, 39 + 18 = 57 bytes before any attach block,
  // while the counts below stay 0.
  Bytes b(hqlayout::kTickHead + hqlayout::kRow * std::max<size_t>(n, 1) + (attach != 0 ? kAttachSize : 0), 0);
  Put<uint16_t>(b, 0, req.at<uint16_t>(2));
  PutCode(b, 2, RequestCode(request), kCodeField - 1);
  Put<int8_t>(b, 28, attach);
  // The count is stored twice, as 16 bits here and as 32 bits at 35; the limit of kMaxRows keeps
  // the narrower one exact.
  Put<uint16_t>(b, 29, static_cast<uint16_t>(n));
  Put<int32_t>(b, 31, req.at<int32_t>(30));
  Put<uint32_t>(b, 35, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    // Of three ticks, row 0 takes element 2 and row 2 takes element 0. Of an array longer than
    // kMaxRows, the elements past the limit are the ones left out.
    CJsonRef tick = Element(pData, static_cast<int>(n - 1 - i));
    const size_t at = hqlayout::kTickHead + hqlayout::kRow * i;
    // The last two digits of the time are dropped before the split: 9301500 becomes 93015 and is
    // stored as 34215 seconds.
    const int64_t hhmmss = Whole<int64_t>(Number(tick.get(), "transactionTime")) / 100;
    Put<int32_t>(b, at, Whole<int32_t>(static_cast<double>(SecondsOfDay(hhmmss))));
    Put<float>(b, at + 4, Float(Number(tick.get(), "transactionPrice")));
    Put<int32_t>(b, at + 8, Whole<int32_t>(Number(tick.get(), "singleVolume")));
    Put<int16_t>(b, at + 16, TickStatus(MemberText(tick.get(), "transactionStatus")));
  }
  return b;
}

Bytes BuildMinuteChart(CJsonVariant* pData, const Bytes& request) {
  const platform::ByteReader req(request);
  const int8_t attach = req.at<int8_t>(30);
  const size_t n = std::min<size_t>(static_cast<size_t>(Count(pData)), kMaxRows);
  // Unlike the tick list, no spare row is kept: an empty chart is its 35-byte head plus the attach
  // block if asked for.
  Bytes b(hqlayout::kChartHead + hqlayout::kRow * n + (attach != 0 ? kAttachSize : 0), 0);
  Put<uint16_t>(b, 0, req.at<uint16_t>(2));
  PutCode(b, 2, RequestCode(request), kCodeField - 1);
  Put<uint32_t>(b, 24, req.at<uint32_t>(26));
  Put<int8_t>(b, 28, attach);
  // The reference price is taken from the first point only; without points it reads as 0. Prices
  // in this answer are divided by 1000, so 12340 is stored as 12.34.
  CJsonRef first = Element(pData, 0);
  Put<float>(b, 29, Float(Number(first.get(), "reference_price") / 1000));
  Put<uint16_t>(b, 33, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) {
    CJsonRef point = Element(pData, static_cast<int>(i));
    const size_t at = hqlayout::kChartHead + hqlayout::kRow * i;
    // The last four digits are hours and minutes, stored as minutes of the day: "202401020931"
    // gives 931, then 9 x 60 + 31 = 571.
    const int64_t hhmm = LastDigits(MemberText(point.get(), "datetime"), 4);
    const int64_t nMinute = hhmm / 100 * 60 + hhmm % 100;
    Put<uint16_t>(b, at, Whole<uint16_t>(static_cast<double>(nMinute)));
    Put<float>(b, at + 2, Float(Number(point.get(), "closePrice") / 1000));
    Put<float>(b, at + 6, Float(Number(point.get(), "averagePrice") / 1000));
    Put<int32_t>(b, at + 10, Whole<int32_t>(Number(point.get(), "tradeVolume")));
  }
  return b;
}

// Computed from the record's own flag and row count: a tick list of 3 rows has its block at 39 + 3
// x 18 = 93. Since a block always lies behind a head, 0 can stand for "none".
size_t AttachOffset(int nFuncID, const Bytes& record) {
  const platform::ByteReader r(record);
  if (nFuncID == 4655 && r.at<int8_t>(28) != 0) return hqlayout::kTickHead + hqlayout::kRow * r.at<uint16_t>(29);
  if (nFuncID == 4653 && r.at<int8_t>(28) != 0) return hqlayout::kChartHead + hqlayout::kRow * r.at<uint16_t>(33);
  return 0;
}

Bytes BuildQueueFromAnswer(CJsonVariant* pData, int nMarket, const std::string& code) {
  Bytes b = QueueHead(nMarket, code);
  PutQueueLists(b, pData);
  Put<uint16_t>(b, 36, Whole<uint16_t>(Number(pData, "buy1Num")));
  Put<uint16_t>(b, 38, Whole<uint16_t>(Number(pData, "sell1Num")));
  return b;
}

Bytes BuildQueueFromPush(CJsonVariant* pData, CJsonVariant* pHQInfo, int nMarket, const std::string& code) {
  Bytes b = QueueHead(nMarket, code);
  Put<float>(b, 28, Float(Number(pHQInfo, "buyPrice")));
  Put<float>(b, 32, Float(Number(pHQInfo, "sellPrice")));
  const auto [nBuy, nSell] = PutQueueLists(b, pData);
  // The limit comes before the cast, which would otherwise wrap a length of 65536 to 0.
  Put<uint16_t>(b, 36, static_cast<uint16_t>(std::min(nBuy, 65535)));
  Put<uint16_t>(b, 38, static_cast<uint16_t>(std::min(nSell, 65535)));
  return b;
}

Bytes BuildSnapshot(CJsonVariant* pSnap, int nMarket, const std::string& code, int nLevels, bool bRoundVolumes) {
  // The size follows the room asked for, not the levels found: 10 levels make 99 + 200 = 299 bytes
  // however few get filled.
  const size_t levels = static_cast<size_t>(std::clamp(nLevels, 0, kMaxLevels));
  Bytes b(kSnapshotHead + kLevelRow * levels, 0);
  Put<uint16_t>(b, 0, static_cast<uint16_t>(nMarket));
  PutCode(b, 2, code, kCodeField);
  if (CJsonVariant::GetType(pSnap) != JT_OBJECT) return b;
  // Kept as a decimal hhmmss number, 93015 for 09:30:15, not as seconds like the tick times.
  Put<uint32_t>(b, 35, Whole<uint32_t>(static_cast<double>(LastDigits(MemberText(pSnap, "datetime"), 6))));
  Put<float>(b, 43, Float(Number(pSnap, "preClosePrice")));
  Put<float>(b, 47, Float(Number(pSnap, "openPrice")));
  Put<float>(b, 51, Float(Number(pSnap, "highPrice")));
  Put<float>(b, 55, Float(Number(pSnap, "lowPrice")));
  Put<float>(b, 59, Float(Number(pSnap, "lastPrice")));
  Put<int32_t>(b, 67, Whole<int32_t>(Number(pSnap, "volume")));
  Put<float>(b, 75, Float(Number(pSnap, "amount")));
  Put<int32_t>(b, 79, Whole<int32_t>(Number(pSnap, "openInterest")));
  Put<float>(b, 90, Float(Number(pSnap, "afterHoursVolume") * 100));
  CJsonRef buyPrices = jsonmember::Member(pSnap, "buyPrices");
  CJsonRef buyVolumes = jsonmember::Member(pSnap, "buyVolumes");
  CJsonRef sellPrices = jsonmember::Member(pSnap, "sellPrices");
  CJsonRef sellVolumes = jsonmember::Member(pSnap, "sellVolumes");
  const int nb = Count(buyPrices.get());
  const int ns = Count(sellPrices.get());
  if (levels == 0 || nb == 0) return b;
  // The longer side sets the row count. With 5 buys, 3 sells and room for 10, 5 rows are counted
  // and the sell halves of the last two stay 0.
  const int rows = std::min(std::max(nb, ns), static_cast<int>(levels));
  // Whole cuts the fraction, so adding 0.5 first rounds: 12.6 becomes 13 with it and 12 without.
  const double round = bRoundVolumes ? 0.5 : 0.0;
  b[24] = static_cast<uint8_t>(rows);
  for (int i = 0; i < rows; ++i) {
    const size_t at = kSnapshotHead + kLevelRow * static_cast<size_t>(i);
    if (i < nb) {
      // Buy levels are read from the end of their arrays and sell levels from the start. The
      // volume index comes from the price count, so a shorter volume array yields 0 for the
      // elements it lacks.
      Put<float>(b, at, Float(NumberAt(buyPrices.get(), nb - 1 - i)));
      Put<int32_t>(b, at + 4, Whole<int32_t>(NumberAt(buyVolumes.get(), nb - 1 - i) + round));
    }
    if (i < ns) {
      Put<float>(b, at + 10, Float(NumberAt(sellPrices.get(), i)));
      Put<int32_t>(b, at + 14, Whole<int32_t>(NumberAt(sellVolumes.get(), i) + round));
    }
  }
  return b;
}

float JsonFloat(CJsonVariant* pObject, const char* lpszKey) { return Float(Number(pObject, lpszKey)); }

int32_t JsonInt32(CJsonVariant* pObject, const char* lpszKey) { return Whole<int32_t>(Number(pObject, lpszKey)); }

// For market 1, "000001" (number 1) and "999999" are indexes and "600000" is not; a code without
// leading digits reads as 0 and so counts as one. For market 0 only the prefix "39" decides.
bool IsIndexCode(const std::string& code, int nMarket) {
  const long long number = std::strtoll(code.c_str(), nullptr, 10);
  if (nMarket == 1) return code.starts_with("8") || number < 1000 || number > 989999;
  if (nMarket == 0) return code.starts_with("39");
  return false;
}

int GetPriceDecimals(int nMarket, const std::string& code) {
  if (code.empty()) return 0;
  // The index test must stay first: on market 1 "990001" is an index with 2 decimals, yet the test
  // for a leading "9" below would give it 3.
  if (IsIndexCode(code, nMarket)) return 2;
  if (nMarket == 0 && code.starts_with("131")) return 3;
  if (nMarket == 1 && code.starts_with("9") && std::strtoll(code.c_str(), nullptr, 10) < 999000) return 3;
  if (nMarket == 1 && (code.starts_with("201") || code.starts_with("202"))) return 3;
  // These prefixes hold for any market: "510050" and "159915" get 3 decimals, while "600000" falls
  // through to 2.
  for (const char* prefix : {"42", "15", "16", "17", "18", "5", "03", "08"})
    if (code.starts_with(prefix)) return 3;
  return 2;
}

void FillAttach(int nFuncID, Bytes& record, const Bytes* pSnapshot, float fLastAverage) {
  const size_t at = AttachOffset(nFuncID, record);
  // Ruling out an offset past the end first keeps the unsigned subtraction from wrapping.
  if (at == 0 || at > record.size() || record.size() - at < kAttachSize) return;
  const platform::ByteReader r(record);
  const int nMarket = r.at<uint16_t>(0);
  const auto field = r.sub(2, kCodeField);
  const std::string code(field.begin(), std::find(field.begin(), field.end(), uint8_t{0}));
  // Decimals and index flag need only the market and code in the record, so they are written even
  // when no snapshot is known.
  record[at + 44] = static_cast<uint8_t>(GetPriceDecimals(nMarket, code));
  record[at + 45] = IsIndexCode(code, nMarket) ? 1 : 0;
  if (!pSnapshot) return;
  // The source offsets are those BuildSnapshot writes: time at 35, the four prices from 43
  // (previous close, open, high, low), last price at 59 and volume at 67.
  hqfields::CopyBytes(record, at + 60, *pSnapshot, 35, 4);
  hqfields::CopyBytes(record, at + 64, *pSnapshot, 43, 16);
  hqfields::CopyBytes(record, at + 80, *pSnapshot, 59, 4);
  hqfields::CopyBytes(record, at + 84, *pSnapshot, 63, 4);
  hqfields::CopyBytes(record, at + 88, *pSnapshot, 67, 4);
  if (nFuncID == 4653) Put<float>(record, at + 112, fLastAverage);
}

}  // namespace l2records
