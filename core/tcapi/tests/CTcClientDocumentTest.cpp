/*
 * Checks the texts and the XML document a CTcClient builds about its machine, its login and the
 * answers it receives. The machine texts are put together from the JSON source, the facts of a
 * peer and the model's own fields, and the tests split them to look at single items. Login data
 * runs the other way: a CIXCommon answer is written, read back and given to the client, whose
 * document is then saved to text and searched. The fixture puts known values into the model first,
 * so the defaults can be expected by name. The last test covers SSL calls that have no usable
 * connection.
 */
#include "tcapi/CTcClient.h"

#include "ix/CIXCommon.h"
#include "tcapi/CTcCliModel.h"
#include "TcTestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Starts with one piece and adds another at each separator, so empty items are kept and the
// positions stay fixed: 28 semicolons give 29 items, and an empty text gives one.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// A model with a known machine description and one client.
struct DocumentFixture : ::testing::Test {
  // Members are destroyed in reverse order, so the model goes before the folders it works in.
  TcTestHome home;
  std::unique_ptr<CTcCliModel> model;
  CTcClient* client = nullptr;

  DocumentFixture() {
    TcModelHost host = home.Host();
    // The last part of the path is what the client reports as the program's name. It is Chinese
    // here so that the conversion of the text can be checked.
    host.strProgramPath = "/opt/terminal/交易终端";
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, host);
    // These replace what the model found when it was built. They must be in place before a text is
    // built, since the defaults are taken from them.
    std::snprintf(model->m_szComputerName, sizeof(model->m_szComputerName), "desk");
    std::snprintf(model->m_szIPv4List, sizeof(model->m_szIPv4List), "10.0.0.2,10.0.0.3");
    std::snprintf(model->m_szIPv6List, sizeof(model->m_szIPv6List), "fe80::2");
    std::snprintf(model->m_szMacList, sizeof(model->m_szMacList), "001A2B3C4D02");
    client = model->CreateClient(0);
  }
  // Runs before the members are destroyed, so the client is given back while the model still
  // exists.
  ~DocumentFixture() override { model->DestroyClient(client); }

  std::vector<std::string> Desktop(const TC_PEER_FACTS* peer) {
    std::vector<char> buffer(4096);
    client->BuildMachineInfo(peer, buffer.data(), static_cast<int>(buffer.size()));
    return Split(buffer.data(), ';');
  }
  std::string Config() {
    std::vector<char> buffer(1 << 20);
    // SaveConfig returns the length written. A result of zero or less gives an empty string, on
    // which the searches for expected text fail.
    const int n = client->SaveConfig(buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
  }
};

TC_PEER_FACTS Peer(bool bIPv6) {
  TC_PEER_FACTS peer;
  if (bIPv6) {
    peer.localIp.b[0] = 0xFE;
    peer.localIp.b[1] = 0x80;
    peer.localIp.b[15] = 2;
  } else {
    const BYTE v4[4] = {192, 168, 1, 20};
    std::copy(v4, v4 + 4, peer.localIp.b + 12);
  }
  const BYTE inet[4] = {203, 0, 113, 9};
  std::copy(inet, inet + 4, peer.inetIp.b + 12);
  peer.wInetPort = 40001;
  // 150 characters are offered to the address field; the desktop form shows 127 of them.
  std::snprintf(peer.szAddrText, sizeof(peer.szAddrText), "%s", std::string(150, 'a').c_str());
  return peer;
}

TEST_F(DocumentFixture, DesktopFormWithJsonOverridesAndNullDefaults) {
  // One source covers the three kinds of value: a string is taken as it is, the number 5 becomes
  // the text 5, and null counts as not given. Names that are absent, such as the user name, also
  // take their default.
  client->SetMachineSource(R"({"Ip": null, "OSComputerName": "custom", "MemInfo": 5, "ProductId": "P1"})");
  const auto items = Desktop(nullptr);
  ASSERT_EQ(items.size(), 29u);
  EXPECT_EQ(items[0], "");  // LocalIp: no peer
  EXPECT_EQ(items[1], "custom");
  EXPECT_EQ(items[2], model->m_szUserName);
  EXPECT_EQ(items[3], "5");
  EXPECT_EQ(items[7], "10.0.0.2,10.0.0.3");  // null means the default, not "null"
  EXPECT_EQ(items[8], "001A2B3C4D02");
  EXPECT_EQ(items[11], model->m_szMachineId1);
  EXPECT_EQ(items[12], "");  // InternetIp: no peer
  EXPECT_EQ(items[18], "P1");
  EXPECT_EQ(items[23], model->m_szMachineId2);
  EXPECT_EQ(items[25], "");
  // The program's name in GB18030: 交易终端.
  EXPECT_EQ(items[26], "\xBD\xBB\xD2\xD7\xD6\xD5\xB6\xCB");
}

TEST_F(DocumentFixture, DesktopFormFromThePeer) {
  model->SetProxy(1, "proxy1", 8080, 0, "", "", "", 0, "");
  TC_PEER_FACTS v4 = Peer(false);
  auto items = Desktop(&v4);
  EXPECT_EQ(items[0], "192.168.1.20");
  EXPECT_EQ(items[7], "10.0.0.2,10.0.0.3");
  EXPECT_EQ(items[12], "203.0.113.9");
  EXPECT_EQ(items[21], "proxy1");
  EXPECT_EQ(items[22], std::string(127, 'a'));
  EXPECT_EQ(items[25], "40001");

  model->SetTunnelProxy(2, "tunnel", 443);
  // The family of the peer's local address chooses the list for item 7: the model's IPv4 list for
  // v4, its IPv6 list for v6.
  TC_PEER_FACTS v6 = Peer(true);
  items = Desktop(&v6);
  EXPECT_EQ(items[7], "fe80::2");
  EXPECT_EQ(items[21], "tunnel");
  // The client's own internet address wins over the peer's.
  CLIB_IP own = {};
  own.b[10] = own.b[11] = 0;
  own.b[12] = 198;
  own.b[13] = 51;
  own.b[14] = 100;
  own.b[15] = 7;
  client->SetNetInfo(own, 5555, nullptr);
  items = Desktop(&v4);
  EXPECT_EQ(items[12], "198.51.100.7");
  EXPECT_EQ(items[25], "5555");
}

TEST_F(DocumentFixture, PresetTextIsReturnedAsItIsAndOutputIsCut) {
  client->SetMachineSource("{not json");
  auto items = Desktop(nullptr);
  ASSERT_EQ(items.size(), 29u);  // a source that is not JSON gives every default
  EXPECT_EQ(items[1], "desk");

  // From here on the preset text takes the place of the whole form, the JSON source included. A
  // buffer of 10 gets nine characters and the terminator.
  client->SetClientText(1, "preset;machine;text");
  char small[10];
  client->BuildMachineInfo(nullptr, small, sizeof(small));
  EXPECT_STREQ(small, "preset;ma");
  std::vector<char> buffer(100);
  client->BuildMachineInfo(nullptr, buffer.data(), 100);
  EXPECT_STREQ(buffer.data(), "preset;machine;text");
}

TEST_F(DocumentFixture, MobilePlaceholdersAreCaseSensitive) {
  client->SetMachineSource(R"({"Macs": "M1", "Ip": null})");
  // Every exact match is replaced, so [IP] changes in both places while [Ip] and [ip] stay. The
  // placeholder is [IP] although the JSON name is Ip, whose null gives the default list. A
  // placeholder the client does not know, such as [MTYPE], is left in the text.
  client->BuildMobileMachineInfo("[IP]|[Ip]|[ip]|[IP]|[Macs]|[MTYPE]|[OSComputerName]", nullptr);
  EXPECT_STREQ(client->GetMobileMachineInfo(), "10.0.0.2,10.0.0.3|[Ip]|[ip]|10.0.0.2,10.0.0.3|M1|[MTYPE]|desk");

  client->BuildMobileMachineInfo(CTcClient::GetMobileMachineInfoFmt(), nullptr);
  const auto items = Split(client->GetMobileMachineInfo(), ';');
  ASSERT_EQ(items.size(), 22u);
  EXPECT_EQ(items[0], "[MTYPE]");
  EXPECT_EQ(items[2], "desk");
  EXPECT_EQ(items[9], "M1");
  // The brackets are part of the match: OSComputerName is found inside this name, but the
  // placeholder as a whole is another one and stays.
  EXPECT_EQ(items[21], "[NOSComputerName]");
}

TEST(CTcClientTunnel, TunnelAndSecurityTexts) {
  // Without a connect text, mode 3 gives REDIRECT, or DIRECT(GMSSL+) when bProviderPlus is set,
  // and modes 0 and 2 give DIRECT(QORSSL). A connect text is put in front of the brackets, with
  // GMSSL+ for mode 3 and QORSSL for mode 1. In the security text bOwnCipher puts QORSSL where
  // CLEAR would stand, or adds it after GMSSL+: gw:1 in mode 3 with both flags gives
  // TRANS|GMSSL+,QORSSL.
  struct Case {
    const char* connect;
    int mode;
    BYTE plus;
    BYTE own;
    const char* tunnel;
    const char* security;
  } cases[] = {
      {"", 3, 0, 0, "REDIRECT(STDGW,GMSSL)", "GMSSL|CLEAR"},
      {"", 3, 0, 1, "REDIRECT(STDGW,GMSSL)", "GMSSL|QORSSL"},
      {"", 3, 1, 0, "DIRECT(GMSSL+)", "GMSSL+"},
      {"", 3, 1, 1, "DIRECT(GMSSL+)", "GMSSL+,QORSSL"},
      {"", 0, 1, 0, "DIRECT(QORSSL)", "CLEAR"},
      {"", 2, 0, 1, "DIRECT(QORSSL)", "QORSSL"},
      {"gw:1", 3, 1, 0, "gw:1(QORGW,GMSSL+)", "TRANS|GMSSL+"},
      {"gw:1", 3, 1, 1, "gw:1(QORGW,GMSSL+)", "TRANS|GMSSL+,QORSSL"},
      {"gw:1", 3, 0, 0, "gw:1(QORGW,GMSSL+)", "GMSSL+|CLEAR"},
      {"gw:1", 3, 0, 1, "gw:1(QORGW,GMSSL+)", "GMSSL+|QORSSL"},
      {"gw:1", 1, 0, 0, "gw:1(QORGW,QORSSL)", "TRANS|CLEAR"},
      {"gw:1", 1, 1, 1, "gw:1(QORGW,QORSSL)", "TRANS|QORSSL"},
  };
  for (const Case& c : cases) {
    TC_PEER_FACTS facts;
    std::snprintf(facts.szConnectText, sizeof(facts.szConnectText), "%s", c.connect);
    facts.nConnectMode = c.mode;
    facts.bProviderPlus = c.plus;
    facts.bOwnCipher = c.own;
    std::string tunnel;
    std::string security;
    CTcClient::GetTunnelTexts(facts, &tunnel, &security);
    EXPECT_EQ(tunnel, c.tunnel) << c.connect << "/" << c.mode << "/" << int(c.plus) << "/" << int(c.own);
    EXPECT_EQ(security, c.security) << c.connect << "/" << c.mode << "/" << int(c.plus) << "/" << int(c.own);
  }
  // snprintf leaves 259 of the 300 characters in the field. They all reach the tunnel text, and
  // the bracket is added after them without a further cut. The mode keeps its initial value, and
  // null is passed for the text that is not wanted.
  TC_PEER_FACTS longText;
  std::snprintf(longText.szConnectText, sizeof(longText.szConnectText), "%s", std::string(300, 'c').c_str());
  std::string tunnel;
  CTcClient::GetTunnelTexts(longText, &tunnel, nullptr);
  EXPECT_EQ(tunnel, std::string(259, 'c') + "(QORGW,QORSSL)");
}

// A login answer as it arrives: the summary fields first, then numbered fields up to nColumns
// in all, written out and read back.
void WriteAnswer(CIXCommon& ix, int nColumns, const std::vector<std::vector<std::string>>& summaryRows,
                 const char* structName, int nCode, const std::string& message, const std::string& cookies) {
  ASSERT_TRUE(ix.CreateStructAs(structName, nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xF22));
  auto add = [&](WORD id) {
    IXFieldInfo info = {};
    info.m_wFieldID = id;
    IXSetFieldDesc(info, ("f" + std::to_string(id)).c_str());
    info.m_cType = QOR_DT_STRING;
    ASSERT_TRUE(ix.AddField(&info, ("f" + std::to_string(id)).c_str(), 0)) << id;
  };
  // The order is fixed: the rows give branch, user id and name in this order. Column c, counted
  // from zero, gets field 2000 + c, so an answer of 100 columns ends with f2099.
  for (WORD id : {WORD{1212}, WORD{120}, WORD{122}}) add(id);
  for (int c = 3; c < nColumns; ++c) add(static_cast<WORD>(2000 + c));
  for (const auto& row : summaryRows) {
    // A row must hold exactly three values. One more or less would shift the values after it
    // against their fields.
    for (const std::string& v : row) ASSERT_TRUE(ix.AddItemValue(v.c_str()));
    for (int c = 3; c < nColumns; ++c) ASSERT_TRUE(ix.AddItemValue(("v" + std::to_string(c)).c_str()));
    ASSERT_TRUE(ix.AddEOL());
  }
  // The row count is the number of rows written, and the cookies carry the login summary as text
  // separated by commas.
  ASSERT_TRUE(ix.SetReturn3(nCode, message.c_str(), static_cast<int>(summaryRows.size()),
                            reinterpret_cast<const BYTE*>(cookies.data()), static_cast<DWORD>(cookies.size()),
                            nullptr));
}

// Writes an answer and opens a second object on the bytes, so that the client gets one in reading
// state, as from a server. text keeps those bytes for the tests, whether or not the reader makes
// its own copy.
struct Answer {
  CIXCommon writer{nullptr, nullptr};
  CIXCommon reader{nullptr, nullptr};
  std::string text;
  Answer(int nColumns, const std::vector<std::vector<std::string>>& rows, const char* structName = "101", int nCode = 0,
         const std::string& message = "", const std::string& cookies = "") {
    WriteAnswer(writer, nColumns, rows, structName, nCode, message, cookies);
    text.assign(reinterpret_cast<const char*>(writer.GetIXBuffer()), writer.GetIXLength());
    EXPECT_TRUE(reader.CreateStructToNodeRead(structName, reinterpret_cast<const BYTE*>(text.data()),
                                              static_cast<DWORD>(text.size())));
  }
};

TEST_F(DocumentFixture, LoginInformationKeepsTheFirst260Columns) {
  CTcClient::AnswerRow row = {{1212, "880"}, {120, "U1"}, {122, "Name1"}, {1215, "open"}};
  // Four entries stand before these, so the position in the row equals c. row[10] is therefore
  // field 2010, and 2259 is the last of the first 260.
  for (int c = 4; c < 300; ++c) row.emplace_back(static_cast<WORD>(2000 + c), "v" + std::to_string(c));
  row[10].second = std::string(400, 'w');  // cut to 259 characters
  TC_PEER_FACTS peer = Peer(false);
  peer.nConnectMode = 3;
  // The index is the number in the attribute's name: entry 2 gives T2 as YES, and T3, left unset,
  // is NO.
  peer.abSecurityMode[2] = 1;
  client->BuildLoginInfo(row, peer, true);
  EXPECT_EQ(client->GetLoginBranch(), 880u);
  EXPECT_STREQ(client->GetLoginName(), "Name1");
  const std::string xml = Config();
  EXPECT_NE(xml.find("UName=\"Name1\""), std::string::npos);
  EXPECT_NE(xml.find("F2259=\"v259\""), std::string::npos);  // column 260
  EXPECT_EQ(xml.find("F2260="), std::string::npos);  // columns 261 and beyond are left out
  EXPECT_NE(xml.find("F2010=\"" + std::string(259, 'w') + "\""), std::string::npos);
  EXPECT_EQ(xml.find("F120="), std::string::npos);  // summary fields are not repeated
  // Field 1215 is not lost: it appears under the name Status, as the next check shows.
  EXPECT_EQ(xml.find("F1215="), std::string::npos);
  EXPECT_NE(xml.find("Status=\"open\""), std::string::npos);
  EXPECT_NE(xml.find("TCPTunnelInfo=\"REDIRECT(STDGW,GMSSL)\""), std::string::npos);
  EXPECT_NE(xml.find("SSLSecurityInfo=\"GMSSL|CLEAR\""), std::string::npos);
  EXPECT_NE(xml.find("T2=\"YES\""), std::string::npos);
  EXPECT_NE(xml.find("T3=\"NO\""), std::string::npos);
  EXPECT_NE(xml.find("InetIp=\"203.0.113.9\""), std::string::npos);
  EXPECT_EQ(xml.find("<SSLInfo"), std::string::npos);

  // A second login answer replaces the sections instead of adding to them.
  client->BuildLoginInfo(row, peer, true);
  const std::string again = Config();
  // The first and the last place of the element are the same, so it is not there twice.
  EXPECT_EQ(again.find("<UID "), again.rfind("<UID "));
}

TEST_F(DocumentFixture, LoginInformationFromAnAnswer) {
  Answer login(100, {{"880", "U1", "Name1"}});
  TC_PEER_FACTS peer = Peer(false);
  client->BuildLoginInfo(login.reader, peer, true);
  EXPECT_EQ(client->GetLoginBranch(), 880u);
  EXPECT_EQ(client->GetLoginUidType(), 8);  // the request's own type is kept
  const std::string xml = Config();
  EXPECT_NE(xml.find("UID=\"U1\" UName=\"Name1\" F2003=\"v3\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("F2099=\"v99\""), std::string::npos);
}

TEST_F(DocumentFixture, SubUserList) {
  // The second row has neither branch nor name and takes both from the login summary, 880 and
  // Login Name. The third row has its own and keeps them.
  Answer login(4, {{"880", "U1", "Name1"}, {"", "U2", ""}, {"881", "U3", "N3"}});
  CIXCommon& answer = login.reader;
  // The parts are branch, user id, name and YMT. The summary has to be parsed before BuildSubUIDs,
  // which takes from it what a row leaves empty.
  client->ParseLoginSummary("880,U1,Login Name,Y");
  client->BuildSubUIDs(answer, true);
  const std::string xml = Config();
  EXPECT_EQ(xml.find("UID=\"U1\""), std::string::npos);  // the first row is the login itself
  EXPECT_NE(xml.find("Branch=\"880\" UID=\"U2\" UName=\"Login Name\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Branch=\"881\" UID=\"U3\" UName=\"N3\""), std::string::npos) << xml;
}

TEST_F(DocumentFixture, LoginAnswerFillsSummaryMessageAndSections) {
  Answer login(5, {{"880", "U1", "Name1"}, {"881", "U2", "N2"}}, "101", 0, "880,U1,Login Name,YMT9");
  // Rows count from 1, so 2 is the second one.
  const CTcClient::AnswerRow row = CTcClient::ReadAnswerRow(login.reader, 2);
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(row[2], std::make_pair(WORD{122}, std::string("N2")));
  // One call fills the summary, the login section and the sub-user list. The name in the summary,
  // Login Name, wins over Name1 in the first row. The peer facts may be null.
  client->OnLoginAnswer(login.reader, nullptr);
  EXPECT_EQ(client->GetLoginBranch(), 880u);
  EXPECT_STREQ(client->GetLoginName(), "Login Name");
  EXPECT_STREQ(client->GetLoginYmt(), "YMT9");
  const std::string xml = Config();
  EXPECT_NE(xml.find("<LoginInfo"), std::string::npos);
  EXPECT_NE(xml.find("YMT=\"YMT9\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("UID=\"U2\" UName=\"N2\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<SubUID Branch=\"880\""), std::string::npos);  // the login row itself
}

TEST_F(DocumentFixture, FailedLoginKeepsTheErrorAsTheLoginMessage) {
  // The answer has a negative return and no rows, but its cookies are still read, so branch and
  // name are known after a refused login although no LoginInfo section is written.
  Answer failed(3, {}, "102", -1, "密码错误", "5,U9,Someone,Y");
  client->OnLoginAnswer(failed.reader, nullptr);
  EXPECT_STREQ(client->GetLoginMessage(), "密码错误");
  EXPECT_EQ(client->GetLoginBranch(), 5u);
  EXPECT_STREQ(client->GetLoginName(), "Someone");
  EXPECT_EQ(Config().find("<LoginInfo"), std::string::npos);
}

TEST_F(DocumentFixture, FieldInformationOfAnAnswer) {
  Answer answer(4, {{"1", "a", "b"}, {"2", "c", "d"}}, "7");
  // The slash in the path makes nested elements, with Result as the inner one.
  client->WriteFieldInfo(answer.reader, "Query/Result");
  const std::string xml = Config();
  EXPECT_NE(xml.find("<Result TimeStamp="), std::string::npos) << xml;
  EXPECT_NE(xml.find("ID=\"1212\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Name=\"f2003\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("F1212=\"2\" F120=\"c\" F122=\"d\" F2003=\"v3\""), std::string::npos) << xml;

  // The answer does carry a row, so it is the negative return that keeps the values out. It has
  // three columns despite the 2, because the summary fields are always written.
  Answer refused(2, {{"1", "a", "b"}}, "7", -3, "refused");
  client->WriteFieldInfo(refused.reader, "Other");
  const std::string other = Config();
  const size_t at = other.find("<Other");
  ASSERT_NE(at, std::string::npos);
  // The search starts at the new section, so the rows written for Result above do not count.
  EXPECT_EQ(other.find("<Values", at), std::string::npos);  // no rows for a negative return
}

TEST_F(DocumentFixture, SslConnectsFailCleanly) {
  EXPECT_EQ(model->GetDefaultSSLConnect(), nullptr);
  // Both variables start with a value the call has to replace: the text becomes the error message
  // and the system error goes from 9 to 0, since no system call is to blame.
  char szText[64] = "unchanged";
  BYTE bSysError = 9;
  EXPECT_EQ(model->CreateSSLContext("", "host", 443, 3, nullptr, nullptr, nullptr, &bSysError, szText, sizeof(szText)),
            nullptr);
  EXPECT_STREQ(szText, "invalid ssl connect");
  EXPECT_EQ(bSysError, 0);
  // The message is cut to seven characters and the terminator. With a size of 0, as below, nothing
  // is written at all, not even the terminator.
  char small[8];
  EXPECT_FALSE(model->PreSSLRequest(nullptr, nullptr, 5, nullptr, small, sizeof(small)));
  EXPECT_STREQ(small, "invalid");
  char untouched[4] = "abc";
  EXPECT_FALSE(model->PreSSLRequest(nullptr, nullptr, 5, nullptr, untouched, 0));
  EXPECT_STREQ(untouched, "abc");
}

}  // namespace
