#pragma once
// What the recent-browsing upload remembers between lists: the MD5 of the last list sent,
// whether the file of the last list was read, and per element key the running total last
// sent. One state serves every behaviour-log service of the process; a test gives each
// service one of its own. Guarded by its own lock.

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct RecentBrowsingState {
  std::mutex lock;
  std::string strLastMD5;
  bool bLoaded = false;
  std::map<std::string, unsigned> mapTotals;

  // The state shared by the process, made on first use.
  static std::shared_ptr<RecentBrowsingState> Shared();
};
