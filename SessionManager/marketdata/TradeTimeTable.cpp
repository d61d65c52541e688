/*
 * Parses comma-separated trading-time lines into a fixed array of records and looks them up by
 * market key and code text. Both loaders fill a table of their own through AddLine, put the
 * default into record 0 and only then take the lock to copy the result over the shared table. A
 * lookup turns the market number into its key, searches the record names for it and ends at record
 * 0 when no name matches.
 */
#include "marketdata/TradeTimeTable.h"

#include "clib/ClibCopyCut.h"
#include "clib/ClibSafeFormat.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct MarketKey {
  short nMarket;
  const char* lpszKey;
};

// Numbers missing here, such as 21 or 45, get the key "NONE".
constexpr MarketKey kMarketKeys[] = {
    {4, "OZ"},  {5, "OD"},  {6, "OS"},  {7, "OJ"},  {8, "QQ"},  {9, "SQ"},  {10, "FE"}, {11, "FX"},
    {12, "WI"}, {13, "GO"}, {14, "LM"}, {15, "IP"}, {16, "CO"}, {17, "NY"}, {18, "CB"}, {19, "TO"},
    {20, "NB"}, {22, "KB"}, {27, "FH"}, {28, "QZ"}, {29, "QD"}, {30, "QS"}, {31, "KH"}, {32, "KR"},
    {33, "FU"}, {34, "FB"}, {37, "FW"}, {38, "HG"}, {39, "ML"}, {40, "CH"}, {41, "MG"}, {42, "TI"},
    {43, "HB"}, {44, "SB"}, {46, "SG"}, {47, "CZ"}, {48, "KG"}, {49, "KT"}, {50, "BH"}, {55, "HJ"},
    {56, "TA"}, {57, "TB"}, {58, "TC"}, {60, "MA"}, {62, "ZZ"}, {71, "GH"}, {74, "US"},
};

// hhmm as minutes since midnight, with the division's own rounding for odd values.
int ToMinutes(int nTime) { return nTime / 100 * 60 + nTime % 100; }

// A decimal time as atoi reads it, kept inside int so that later sums cannot overflow.
int ReadTime(const std::string& field) {
  // Text without leading digits reads as 0, and strtoll stops at its own limits instead of
  // overflowing before the clamp applies.
  const long long nValue = std::strtoll(field.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(nValue, INT_MIN, INT_MAX));
}

// The next field: runs of separators count as one, so a field is never empty.
const char* NextField(const char*& lpszWalk, std::string& field) {
  while (*lpszWalk == ',') ++lpszWalk;
  // At the end of the text the field keeps its former content, so callers must test the result
  // before they use it.
  if (*lpszWalk == '\0') return nullptr;
  const char* lpszStart = lpszWalk;
  while (*lpszWalk != '\0' && *lpszWalk != ',') ++lpszWalk;
  field.assign(lpszStart, lpszWalk);
  return field.c_str();
}

}  // namespace

// Before the first load record 0 is zero like the others, so a lookup then gives a record without
// sections.
CTradeTimeTable::CTradeTimeTable() { std::memset(m_table.data(), 0, sizeof(Table)); }

int CTradeTimeTable::Load(LPCSTR lpszPath) {
  FILE* file = lpszPath ? std::fopen(lpszPath, "r") : nullptr;
  if (!file) return -1;
  Table table;
  std::memset(table.data(), 0, sizeof(Table));
  int nNext = 1;
  char szLine[kLineRoom];
  while (nNext < kRecords && std::fgets(szLine, sizeof(szLine), file)) AddLine(table, nNext, szLine);
  std::fclose(file);
  SetDefault(table);
  std::lock_guard<std::mutex> lock(m_lock);
  m_table = table;
  return 1;
}

void CTradeTimeTable::LoadText(std::string_view text) {
  Table table;
  std::memset(table.data(), 0, sizeof(Table));
  int nNext = 1;
  size_t nPos = 0;
  while (nNext < kRecords && nPos < text.size()) {
    // As fgets: up to the line end (kept) or kLineRoom - 1 bytes, whichever comes first.
    size_t nLength = std::min<size_t>(text.size() - nPos, kLineRoom - 1);
    // The search stays inside the window: a line of 1500 bytes reaches AddLine as pieces of 1023
    // and 477 bytes, each parsed as a line of its own.
    const size_t nEnd = text.substr(nPos, nLength).find('\n');
    if (nEnd != std::string_view::npos) nLength = nEnd + 1;
    // A NUL inside a line ends it for the string functions, as it does for a file read.
    const std::string line(text.substr(nPos, nLength));
    AddLine(table, nNext, line.c_str());
    nPos += nLength;
  }
  SetDefault(table);
  std::lock_guard<std::mutex> lock(m_lock);
  m_table = table;
}

void CTradeTimeTable::AddLine(Table& table, int& nNext, const char* lpszLine) {
  // The length includes the line end, so blank lines and short stubs use up no record number.
  if (std::strlen(lpszLine) < 6) return;
  const char* lpszWalk = lpszLine;
  std::string field;
  if (!NextField(lpszWalk, field)) return;
  // The number is taken before the rest is parsed; a line that ends early still occupies its
  // record, with zeros in what it lacks.
  TRADETIME& record = table[nNext++];
  clib::detail::CopyCut(field, record.name, sizeof(record.name));
  if (NextField(lpszWalk, field))
    clib::detail::CopyCut(field.substr(0, field.find('?')), record.prefix, sizeof(record.prefix));
  long long nTotal = 0;
  int nSection = 0;
  // Each pass reads one opening and closing pair. After name and prefix, "930,1130,x,y,1300,1500"
  // gives 570-690 and 780-900, hence two sections and 240 minutes.
  for (; nSection < 5; ++nSection) {
    // Two fields between the first and second pair are stepped over and not stored.
    if (nSection == 1 && (!NextField(lpszWalk, field) || !NextField(lpszWalk, field))) break;
    if (!NextField(lpszWalk, field)) break;
    const int nOpen = ToMinutes(ReadTime(field));
    // An opening time without its closing time ends the list before anything is stored, so
    // nSection counts whole pairs only.
    if (!NextField(lpszWalk, field)) break;
    const int nClose = ToMinutes(ReadTime(field));
    record.sections[nSection][0] = static_cast<short>(nOpen);
    record.sections[nSection][1] = static_cast<short>(nClose);
    nTotal += static_cast<long long>(nClose) - nOpen;
    if (nSection == 0) record.openMinute = nOpen;
  }
  record.sectionCount = static_cast<short>(nSection);
  record.totalMinutes = static_cast<short>(nTotal);
  // Without a section the index would be -1, hence the test.
  record.closeMinute = nSection > 0 ? record.sections[nSection - 1][1] : 0;
}

void CTradeTimeTable::SetDefault(Table& table) {
  TRADETIME& record = table[0];
  std::memset(&record, 0, sizeof(record));
  record.sections[0][0] = 570;
  record.sections[0][1] = 690;
  record.sections[1][0] = 780;
  record.sections[1][1] = 900;
  // Count and total repeat what the sections above say, 120 minutes each, and must be changed
  // together with them.
  record.sectionCount = 2;
  record.totalMinutes = 240;
}

// Among records whose name contains the market key, the first whose prefix occurs in the code
// wins; failing that, the last of them is returned.
TRADETIME CTradeTimeTable::Find(short nMarket, LPCSTR lpszCode) const {
  const char* lpszKey = GetTradeTimeMarketName(nMarket);
  const char* lpszText = lpszCode ? lpszCode : "";
  std::lock_guard<std::mutex> lock(m_lock);
  int nCandidate = 0;
  for (int i = 1; i < kRecords; ++i) {
    const TRADETIME& record = m_table[i];
    if (!std::strstr(record.name, lpszKey)) continue;
    nCandidate = i;
    // The prefix may occur anywhere in the code, not only at its start. An empty one would match
    // every code, so such a record serves only as the fallback. The returned copy is made while
    // the lock is held.
    if (record.prefix[0] != '\0' && std::strstr(lpszText, record.prefix)) return record;
  }
  return m_table[nCandidate];
}

TRADETIME CTradeTimeTable::Record(int nIndex) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (nIndex < 0 || nIndex >= kRecords) return TRADETIME{};
  return m_table[nIndex];
}

CTradeTimeTable& TradeTimeTable() {
  static CTradeTimeTable table;
  return table;
}

int LoadTradeTimeCfg(LPCSTR lpszHomePath) {
  char szPath[255];
  // No separator is inserted, so the home path must end with one; a null path leads to "syscfg"
  // below the working directory.
  clibSafeFormat(szPath, sizeof(szPath), "%ssyscfg/%s", lpszHomePath ? lpszHomePath : "", "timecfg.ini");
  return TradeTimeTable().Load(szPath);
}

LPCSTR GetTradeTimeMarketName(short nMarket) {
  for (const MarketKey& key : kMarketKeys)
    if (key.nMarket == nMarket) return key.lpszKey;
  return "NONE";
}

TRADETIME FindTradeTimeRecord(short nMarket, LPCSTR lpszCode) { return TradeTimeTable().Find(nMarket, lpszCode); }

std::array<std::array<short, 2>, 5> FindTradeTimeSections(short nMarket, LPCSTR lpszCode) {
  const TRADETIME record = FindTradeTimeRecord(nMarket, lpszCode);
  std::array<std::array<short, 2>, 5> sections{};
  // The section count is not passed on; slots after the last section read 0-0 because records
  // start zeroed.
  for (int i = 0; i < 5; ++i) sections[i] = {record.sections[i][0], record.sections[i][1]};
  return sections;
}
