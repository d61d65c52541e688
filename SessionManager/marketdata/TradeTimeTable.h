#pragma once
// The trading-time table: for a market and a security code, the trading sections of one
// day in minutes since midnight, read from "syscfg/timecfg.ini" below the home path.
//
// Record 0 is the default (9:30-11:30 and 13:00-15:00 after a successful load); records 1
// to 249 are the file's lines in order. One table serves the process (the quote
// maintenance service loads it at construction); a load replaces it whole under a lock and
// readers get copies, so a lookup never sees half a load. A failed load keeps the table.

#include "clib/ClibTypes.h"

#include <array>
#include <mutex>
#include <string_view>

struct TRADETIME {
  char name[15];
  char prefix[10];
  int openMinute;
  int closeMinute;
  short sections[5][2];
  short sectionCount;
  short totalMinutes;
};

class CTradeTimeTable {
 public:
  static constexpr int kRecords = 250;
  static constexpr int kLineRoom = 1024;

  CTradeTimeTable();

  // 1 when the file was read, -1 when it cannot be opened (the table is then unchanged).
  int Load(LPCSTR lpszPath);
  // The table from a file's text; lines are read as the file reader reads them.
  void LoadText(std::string_view text);

  TRADETIME Find(short nMarket, LPCSTR lpszCode) const;
  TRADETIME Record(int nIndex) const;

 private:
  using Table = std::array<TRADETIME, kRecords>;

  // Adds one line (at most kLineRoom - 1 bytes with its line end) as the next record.
  static void AddLine(Table& table, int& nNext, const char* lpszLine);
  static void SetDefault(Table& table);

  mutable std::mutex m_lock;
  Table m_table;
};

// The process-wide table.
CTradeTimeTable& TradeTimeTable();

// Loads "%ssyscfg/timecfg.ini" formed with the home path (at most 254 characters).
int LoadTradeTimeCfg(LPCSTR lpszHomePath);
// Two-letter key of a market number, "NONE" for the markets without one.
LPCSTR GetTradeTimeMarketName(short nMarket);
TRADETIME FindTradeTimeRecord(short nMarket, LPCSTR lpszCode);
std::array<std::array<short, 2>, 5> FindTradeTimeSections(short nMarket, LPCSTR lpszCode);
