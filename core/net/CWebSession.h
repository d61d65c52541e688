#pragma once
// Cookies and session items shared by the requests of one caller (not locked). A cookie
// belongs to the host that set it, or to a Domain that host lies in (matched on label
// boundaries); it is sent only to hosts inside its domain and paths under its path.

#include "clib/ClibTypes.h"

#include <string>
#include <vector>

class CWebSession {
 public:
  struct CCookieItem {
    std::string strDomain;  // lower-cased, without a leading '.'
    std::string strPath;  // lower-cased
    std::string strName;
    std::string strValue;
  };
  struct CSessionItem {
    std::string strName;
    std::string strValue;
  };

  CWebSession() = default;
  virtual ~CWebSession() = default;

  // Appends "Cookie: name=value; ...\r\n" for the cookies of that server and path.
  void GetCookieHeader(const std::string& strServer, const std::string& strPath, std::string& strRequest) const;
  // Stores the cookies of an answer's header text from that server.
  void ParseSetCookies(const std::string& strServer, const std::string& strHeader);
  std::string GetCookie(const std::string& strDomain, const std::string& strName) const;
  std::string GetSessionItem(const std::string& strName) const;
  void SetSessionItem(const std::string& strName, const std::string& strValue);
  void RemoveAll();
  const std::vector<CCookieItem>& GetCookies() const { return m_cookies; }

  static void TrimSpaces(std::string& strText);
  // Pieces before a separator are trimmed; the text after the last one is kept as it is.
  static void Split(const std::string& strText, const std::string& strSeparator, std::vector<std::string>& astrOut);
  // The host of a server text ("http://host:port"), lower-cased.
  static std::string HostOf(const std::string& strServer);
  // True when the host is the domain or lies inside it on a label boundary.
  static bool DomainMatches(const std::string& strHost, const std::string& strDomain);

 private:
  void ParseCookieLine(const std::string& strHost, const std::string& strLine);
  void ParseSessionItems(const std::string& strLine);

  std::vector<CCookieItem> m_cookies;
  std::vector<CSessionItem> m_items;
};
