/*
 * Stores cookies and session items from answer headers and writes the matching cookies into later
 * requests. ParseSetCookies cuts the header text into lines and names, then passes the values to
 * ParseCookieLine or ParseSessionItems, which update two lists in memory. GetCookieHeader filters
 * the cookie list by host and path. Both directions reduce the server text with HostOf and compare
 * with DomainMatches, so storing and sending follow the same host rule. Names are looked up
 * without regard to case.
 */
#include "net/CWebSession.h"

#include "clib/ClibAscii.h"
#include "clib/ClibHostPort.h"

#include <algorithm>
#include <strings.h>

using clib::detail::AsciiLowered;

namespace {

bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Attributes that describe a cookie rather than being one.
bool IsAttribute(const std::string& name) {
  for (const char* p : {"Max-Age", "HttpOnly", "Expires", "Secure", "SameSite"})
    if (EqualNoCase(name, p)) return true;
  return false;
}

}  // namespace

void CWebSession::TrimSpaces(std::string& strText) {
  const auto first = strText.find_first_not_of(" \t");
  if (first == std::string::npos) {
    strText.clear();
    return;
  }
  // The length counts both end positions: in " ab " the first kept character is at 1 and the last
  // at 2, so 2 - 1 + 1 = 2 characters remain.
  strText = strText.substr(first, strText.find_last_not_of(" \t") - first + 1);
}

// Appends to the output without clearing it, and adds nothing for an empty text. Empty pieces are
// kept: "a=1;" cut at ";" gives "a=1" and "". Because the last piece is not trimmed, "a; b" gives
// "a" and " b", and callers that need it clean trim it themselves.
void CWebSession::Split(const std::string& strText, const std::string& strSeparator,
                        std::vector<std::string>& astrOut) {
  if (strText.empty() || strSeparator.empty()) return;
  std::size_t nStart = 0;
  for (;;) {
    const auto nAt = strText.find(strSeparator, nStart);
    if (nAt == std::string::npos) {
      astrOut.push_back(strText.substr(nStart));
      return;
    }
    std::string piece = strText.substr(nStart, nAt - nStart);
    TrimSpaces(piece);
    astrOut.push_back(piece);
    nStart = nAt + strSeparator.size();
  }
}

std::string CWebSession::HostOf(const std::string& strServer) {
  const auto nScheme = strServer.find("://");
  // The 3 skips "://"; a text without a scheme is used whole.
  const std::string rest = nScheme == std::string::npos ? strServer : strServer.substr(nScheme + 3);
  TClibStr strHost, strPort;
  clibSplitHostPort(rest.c_str(), strHost, strPort, FALSE);
  return AsciiLowered(static_cast<LPCSTR>(strHost));
}

bool CWebSession::DomainMatches(const std::string& strHost, const std::string& strDomain) {
  if (strDomain.empty() || strHost.size() < strDomain.size()) return false;
  if (strcasecmp(strHost.c_str() + (strHost.size() - strDomain.size()), strDomain.c_str()) != 0) return false;
  return strHost.size() == strDomain.size() || strHost[strHost.size() - strDomain.size() - 1] == '.';
}

void CWebSession::GetCookieHeader(const std::string& strServer, const std::string& strPath,
                                  std::string& strRequest) const {
  const std::string host = HostOf(strServer);
  std::string text;
  for (const CCookieItem& cookie : m_cookies) {
    if (!DomainMatches(host, cookie.strDomain)) continue;
    // An empty cookie path fits every request. Stored paths are lower-cased, so the comparison
    // ignores case.
    if (!cookie.strPath.empty() &&
        (strPath.size() < cookie.strPath.size() ||
         strncasecmp(strPath.c_str(), cookie.strPath.c_str(), cookie.strPath.size()) != 0))
      continue;
    // Each cookie brings its own leading space and closing semicolon, so two of them give "Cookie:
    // a=1; b=2;". With no match, no header line is written.
    text += " " + cookie.strName + "=" + cookie.strValue + ";";
  }
  if (!text.empty()) strRequest += "Cookie:" + text + "\r\n";
}

void CWebSession::ParseSetCookies(const std::string& strServer, const std::string& strHeader) {
  const std::string host = HostOf(strServer);
  std::vector<std::string> lines;
  Split(strHeader, "\r\n", lines);
  for (const std::string& line : lines) {
    std::vector<std::string> pieces;
    Split(line, ":", pieces);
    // Lines without a colon, such as the status line or the empty piece after the last line break,
    // stop here.
    if (pieces.size() < 2) continue;
    if (EqualNoCase(pieces[0], "Set-Cookie"))
      ParseCookieLine(host, pieces[1]);
    else if (pieces[0] == "ASPSessionID")
      ParseSessionItems(pieces[1]);
  }
}

// Pairs are collected first and stored after the loop, because Domain and Path usually follow the
// name they apply to. "id=7; Path=/Shop" sets the path to "/shop" before id is stored.
void CWebSession::ParseCookieLine(const std::string& strHost, const std::string& strLine) {
  std::vector<std::string> parts;
  Split(strLine, ";", parts);
  // A cookie without Domain belongs to the host that set it; a Domain is taken only when
  // that host lies inside it, so no server sets cookies for another.
  std::string domain = strHost, path;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& part : parts) {
    std::vector<std::string> nv;
    Split(part, "=", nv);
    // A closing semicolon leaves an empty part, for which Split returns nothing.
    if (nv.empty()) continue;
    std::string name = nv[0];
    TrimSpaces(name);
    const std::string value = nv.size() > 1 ? nv[1] : "";
    if (EqualNoCase(name, "DOMAIN")) {
      std::string d = AsciiLowered(value);
      TrimSpaces(d);
      if (!d.empty() && d[0] == '.') d.erase(0, 1);
      // A Domain that does not cover the host discards the whole line, including pairs already
      // collected. An empty Domain value ends here too, since DomainMatches refuses an empty
      // domain.
      if (!DomainMatches(strHost, d)) return;
      domain = d;
    } else if (EqualNoCase(name, "PATH")) {
      path = AsciiLowered(value);
      TrimSpaces(path);
    } else if (!name.empty() && !IsAttribute(name)) {
      pairs.emplace_back(name, value);
    }
  }
  if (domain.empty()) return;
  for (const auto& pair : pairs) {
    const std::string& name = pair.first;
    // Domain, path and name together identify a cookie: a repeat replaces the value in place,
    // while the same name under another path becomes a second entry.
    auto it = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const CCookieItem& c) {
      return c.strDomain == domain && c.strPath == path && strcasecmp(c.strName.c_str(), name.c_str()) == 0;
    });
    if (it != m_cookies.end())
      it->strValue = pair.second;
    else
      m_cookies.push_back({domain, path, name, pair.second});
  }
}

void CWebSession::ParseSessionItems(const std::string& strLine) {
  std::vector<std::string> parts;
  Split(strLine, ";", parts);
  for (const std::string& part : parts) {
    std::vector<std::string> nv;
    Split(part, "=", nv);
    // A part with no name is skipped; a name without "=" is stored with an empty value.
    if (nv.empty() || nv[0].empty()) continue;
    SetSessionItem(nv[0], nv.size() > 1 ? nv[1] : "");
  }
}

// The path plays no part here: the first fitting cookie in stored order wins. An empty result
// means either no such cookie or an empty value.
std::string CWebSession::GetCookie(const std::string& strDomain, const std::string& strName) const {
  std::string domain = strDomain;
  if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  for (const CCookieItem& cookie : m_cookies) {
    // Skipping longer domains keeps the subtraction in the next line from wrapping.
    if (cookie.strDomain.size() > domain.size()) continue;
    if (strcasecmp(domain.c_str() + (domain.size() - cookie.strDomain.size()), cookie.strDomain.c_str()) != 0) continue;
    if (strcasecmp(cookie.strName.c_str(), strName.c_str()) == 0) return cookie.strValue;
  }
  return "";
}

std::string CWebSession::GetSessionItem(const std::string& strName) const {
  for (const CSessionItem& item : m_items)
    if (strcasecmp(item.strName.c_str(), strName.c_str()) == 0) return item.strValue;
  return "";
}

// An update keeps the item's place and the spelling its name was first stored with.
void CWebSession::SetSessionItem(const std::string& strName, const std::string& strValue) {
  for (CSessionItem& item : m_items) {
    if (strcasecmp(item.strName.c_str(), strName.c_str()) == 0) {
      item.strValue = strValue;
      return;
    }
  }
  m_items.push_back({strName, strValue});
}

void CWebSession::RemoveAll() {
  m_cookies.clear();
  m_items.clear();
}
