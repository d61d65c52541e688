// The sending side of the behaviour log: batches of final rows, the login record and the
// recent-browsing list.

#include "userdata/CBehaviorAnalysisSvc.h"

int CBehaviorAnalysisSvc::SyncBehaviorData() { return -1; }
int CBehaviorAnalysisSvc::SendBehaviorData(const std::string&) { return 0; }
void CBehaviorAnalysisSvc::OnClientOpInfoAns(LPCSTR, int) {}
void CBehaviorAnalysisSvc::SendClientLoginInfo(const std::string&, const std::string&, const std::string&) {}
int CBehaviorAnalysisSvc::RecentBrowsing(LPCSTR, int) { return 0; }
void CBehaviorAnalysisSvc::OnJobAns(qor::zediv::IJob*, LPCSTR, LPCSTR, LPCVOID, int, INT64) {}
