#pragma once
// File names and root keys of the archive cache's archives (see localCache). Archives
// already stored depend on them, so they never change.

namespace etrade::cachearchive {

inline constexpr const char* kLoginFile = "login.arch";
inline constexpr const char* kLoginRoot = "ClientLoginInfo";
inline constexpr const char* kMultiloginFile = "multilogin.arch";
inline constexpr const char* kMultiloginRoot = "ClientMultizhLogininfo";
inline constexpr const char* kScInfoFile = "scinfo.arch";
inline constexpr const char* kScInfoRoot = "ClientScInfo";
inline constexpr const char* kJySiteFile = "localjysite.arch";
inline constexpr const char* kJySiteRoot = "ClientTradeSiteInfo";
inline constexpr const char* kXyJySiteFile = "localxyjysite.arch";
inline constexpr const char* kXyJySiteRoot = "ClientXYTradeSiteInfo";
inline constexpr const char* kHqSiteFile = "localhqsite.arch";
inline constexpr const char* kHqSiteRoot = "ClientHqSiteInfo";
inline constexpr const char* kHqParamFile = "hqparam.arch";
inline constexpr const char* kHqParamRoot = "ClientHqParamInfo";
inline constexpr const char* kLltjFile = "datalitj.arch";
inline constexpr const char* kLltjRoot = "ClientDataLitj";
inline constexpr const char* kZxLinkFile = "zxlinks.arch";
inline constexpr const char* kZxLinkRoot = "ClientZxLinkInfo";
inline constexpr const char* kGpdmlFile = "gpdml.arch";
inline constexpr const char* kGpdmlRoot = "ClientGpdmlinfo";
inline constexpr const char* kVersionFile = "versionparam.arch";
inline constexpr const char* kVersionRoot = "ClientVersioninfo";
inline constexpr const char* kStyleFile = "styleparam.arch";
inline constexpr const char* kStyleRoot = "ClientStyleinfo";
inline constexpr const char* kGridCellFile = "gridcellparam.arch";
inline constexpr const char* kGridCellRoot = "ClientGridCellInfo";
inline constexpr const char* kHttpProxyFile = "httpproxyparam.arch";
inline constexpr const char* kHttpProxyRoot = "HttpProxyInfoCache";
inline constexpr const char* kMainWindowFile = "mainwindow.arch";
inline constexpr const char* kMainWindowRoot = "ClientMainWindowFrame";
inline constexpr const char* kGddmFile = "gddm.arch";
inline constexpr const char* kGddmRoot = "ClientGdinfo";
inline constexpr const char* kYhxxFile = "yhxx.arch";
inline constexpr const char* kYhxxRoot = "ClientYhInfo";
inline constexpr const char* kJjxxFile = "jjxx.arch";
inline constexpr const char* kJjxxRoot = "ClientJjInfo";
inline constexpr const char* kLcxxFile = "lcxx.arch";
inline constexpr const char* kLcxxRoot = "ClientLcInfo";
inline constexpr const char* kJyParamFile = "jyparam.arch";
inline constexpr const char* kJyParamRoot = "ClientJyParamInfo";

}  // namespace etrade::cachearchive
