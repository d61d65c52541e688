/*
 * Turns small XML texts into configurations and checks each field: defaults when nothing usable is
 * given, parsing by kind of value, cutting of long texts and the proxy setters that take a
 * va_list. Most tests go through LoadConfig, and those that change a loaded configuration reach
 * its setters through Call. The last test watches memory wipes while a configuration is copied,
 * destroyed and changed, so there the order of steps matters.
 */
#include "zediv/EngineConfig.h"

#include "testsupport/WipeLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using qor::zediv::EngineConfig;

namespace {

EngineConfig LoadConfig(const std::string& text) {
  // The length is passed explicitly, so an empty text arrives as a valid pointer with size 0.
  return EngineConfig::FromXml(text.c_str(), static_cast<int>(text.size()));
}

// Sets through a va_list as the engine's _set hands it on.
void Call(const std::function<void(va_list)>& f, int nDummy, ...) {
  // The setters take a va_list, which only a variadic function can build; nDummy is the named
  // parameter va_start needs. The compiler does not check the values after it, so their types and
  // order must be exactly what the setter reads.
  va_list args;
  va_start(args, nDummy);
  f(args);
  va_end(args);
}

TEST(EngineConfig, EveryDefault) {
  // Empty text, a root without children, malformed XML and a foreign root must all give the same
  // defaults, so a bad configuration is not an error here.
  for (const std::string& text :
       {std::string(), std::string("<DUZodava/>"), std::string("<not xml"), std::string("<Root><Other/></Root>")}) {
    const EngineConfig c = LoadConfig(text);
    const EngineConfig d;
    EXPECT_EQ(c.threadNum, 2u) << text;
    EXPECT_EQ(c.jobTimeout, 15000);
    EXPECT_EQ(c.maxPeer, -1);
    EXPECT_EQ(c.minUnit, 16);
    EXPECT_FALSE(c.linger);
    EXPECT_FALSE(c.reuseAddr);
    EXPECT_TRUE(c.nodelay);
    EXPECT_EQ(c.slidWindowSize, 0u);
    EXPECT_EQ(c.reqSegmentSize, 4096u);
    EXPECT_EQ(c.ackSegmentSize, 0xFFFFFFFFu);
    EXPECT_EQ(c.proxy.type, 0u);
    EXPECT_EQ(c.proxy.port, 80);
    EXPECT_TRUE(c.proxy.dns);
    EXPECT_FALSE(c.proxy.authorization);
    EXPECT_EQ(c.qorProxy.port, 443);
    EXPECT_EQ(c.compressMode, 0u);
    EXPECT_EQ(c.compressMinSize, 1024u);
    EXPECT_EQ(c.createTimeout, 10000u);
    EXPECT_EQ(c.balanceTimeout, 8000u);
    EXPECT_EQ(c.transactionTimeout, 10000u);
    EXPECT_EQ(c.maxQueueDepth, -1);
    EXPECT_EQ(c.memoryLimit, 375);
    EXPECT_EQ(c.periMemoryLimit, 1500);
    EXPECT_EQ(c.heartBeatTimeSpan, 20);
    EXPECT_FALSE(c.inetDebug || c.onIdle || c.justNoQueue || c.useMT || c.justNet || c.byEPID);
    EXPECT_EQ(c.balanceTimeLimit, 8000);
    EXPECT_EQ(c.reachLimit, 0);
    EXPECT_TRUE(c.sslBalance);
    EXPECT_TRUE(c.tcapiEnable);
    EXPECT_EQ(c.tcapiLocaleCodePage, 936u);
  }
}

TEST(EngineConfig, ValuesByTheirKinds) {
  // Switches are written against their defaults: Linger and ReuseAddr start false and are turned
  // on, Nodelay, DNS and SSLBalance start true and are turned off. An attribute that was not read
  // would therefore show. The differing spellings (yes, TRUE, 1, no, 0, NO) are part of the check.
  const EngineConfig c = LoadConfig(
      "<DUZodava><CoreThread ThreadNum=\"0x10\"/><CoreTimeout JobTimeout=\"-5\"/>"
      "<Memory MaxPeer=\"[default]\" MinUnit=\"abc\"/>"
      "<TCP Linger=\"yes\" ReuseAddr=\"TRUE\" Nodelay=\"no\" SlidWindowSize=\"7\"/>"
      "<Packet ReqSegmentSize=\"0xFFFFFFFF\" AckSegmentSize=\"100\"/>"
      "<Proxy Type=\"2\" Server=\"p.example\" Port=\"70000\" Authorization=\"1\" Username=\"u\" Password=\"pw\" "
      "Domain=\"d\" DNS=\"0\" Exclude=\"*.lan\"/><QorProxy Type=\"1\" Server=\"q\" Port=\"8443\"/>"
      "<Compress Mode=\"1\" MinSize=\"64\"/><Timeout Create=\"1\" Balance=\"2\" Transaction=\"3\"/>"
      "<Core MaxQueueDepth=\"9\" MemoryLimit=\"10\" PeriMemoryLimit=\"11\"/>"
      "<HeartBeat TimeSpan=\"5\" InetDebug=\"1\" OnIdle=\"TRUE\" JustNoQueue=\"YES\"/>"
      "<Balance UseMT=\"1\" JustNet=\"1\" TimeLimit=\"100\" ReachLimit=\"4\" ByEPID=\"1\" SSLBalance=\"NO\"/>"
      "<TCAPI Enable=\"1\" HomePath=\"/h\" WorkPath=\"/w\" Uorg=\"o\" UID=\"id\" LocalCfg=\"l\" "
      "LocaleCodePage=\"65001\"/></DUZodava>");
  // The 0x prefix selects hexadecimal: 0x10 is 16.
  EXPECT_EQ(c.threadNum, 16u);
  EXPECT_EQ(c.jobTimeout, -5);
  // The text [default] keeps the built-in -1, unlike the unparsable MinUnit below, which does not
  // fall back to its default of 16.
  EXPECT_EQ(c.maxPeer, -1);
  EXPECT_EQ(c.minUnit, 0);  // a number that does not parse gives 0
  EXPECT_TRUE(c.linger && c.reuseAddr);
  EXPECT_FALSE(c.nodelay);
  EXPECT_EQ(c.slidWindowSize, 7u);
  EXPECT_EQ(c.reqSegmentSize, 0xFFFFFFFFu);
  EXPECT_EQ(c.ackSegmentSize, 100u);
  EXPECT_EQ(c.proxy.type, 2u);
  EXPECT_EQ(c.proxy.server, "p.example");
  // Ports keep their low 16 bits: 70000 - 65536 = 4464. They are neither clamped nor rejected.
  EXPECT_EQ(c.proxy.port, 70000 & 0xFFFF);
  EXPECT_TRUE(c.proxy.authorization);
  EXPECT_EQ(c.proxy.username, "u");
  EXPECT_EQ(c.proxy.password, "pw");
  EXPECT_EQ(c.proxy.domain, "d");
  EXPECT_FALSE(c.proxy.dns);
  EXPECT_EQ(c.proxy.exclude, "*.lan");
  EXPECT_EQ(c.qorProxy.type, 1u);
  EXPECT_EQ(c.qorProxy.server, "q");
  EXPECT_EQ(c.qorProxy.port, 8443);
  EXPECT_EQ(c.compressMode, 1u);
  EXPECT_EQ(c.compressMinSize, 64u);
  // 1 + 2 + 3 from the Timeout element; the defaults would add up to 28000.
  EXPECT_EQ(c.createTimeout + c.balanceTimeout + c.transactionTimeout, 6u);
  EXPECT_EQ(c.maxQueueDepth + c.memoryLimit + c.periMemoryLimit, 30);
  EXPECT_EQ(c.heartBeatTimeSpan, 5);
  EXPECT_TRUE(c.inetDebug && c.onIdle && c.justNoQueue && c.useMT && c.justNet && c.byEPID);
  EXPECT_EQ(c.balanceTimeLimit, 100);
  EXPECT_EQ(c.reachLimit, 4);
  EXPECT_FALSE(c.sslBalance);
  EXPECT_EQ(c.tcapiHomePath, "/h");
  EXPECT_EQ(c.tcapiWorkPath, "/w");
  EXPECT_EQ(c.tcapiUorg + c.tcapiUID + c.tcapiLocalCfg, "oidl");
  EXPECT_EQ(c.tcapiLocaleCodePage, 65001u);
}

TEST(EngineConfig, TcapiValuesAreReadOnlyWhenEnabled) {
  const EngineConfig c = LoadConfig("<DUZodava><TCAPI Enable=\"NO\" HomePath=\"/h\" LocaleCodePage=\"1\"/></DUZodava>");
  EXPECT_FALSE(c.tcapiEnable);
  EXPECT_EQ(c.tcapiHomePath, "");
  // The page given as 1 is ignored with the rest of the element, so the default stays.
  EXPECT_EQ(c.tcapiLocaleCodePage, 936u);
}

TEST(EngineConfig, TextsAreCutToTheirSize) {
  const std::string longText(300, 'x');
  const EngineConfig c = LoadConfig("<DUZodava><Proxy Server=\"" + longText + "\" Username=\"" + longText +
                                    "\" Exclude=\"" + longText + "\" Domain=\"" + longText + "\"/></DUZodava>");
  // Each field has its own limit, and the 300 characters given exceed all of them; the excess is
  // dropped without failing the load.
  EXPECT_EQ(c.proxy.server.size(), 63u);
  EXPECT_EQ(c.proxy.username.size(), 31u);
  EXPECT_EQ(c.proxy.domain.size(), 127u);
  EXPECT_EQ(c.proxy.exclude.size(), 259u);
}

TEST(EngineConfig, ProxyOptions) {
  EngineConfig c = LoadConfig("<DUZodava><Proxy Server=\"old\" Domain=\"keep\"/></DUZodava>");
  const std::string longText(100, 's');
  // With false the list is type, server, port, authorization, user, password, DNS, exclude, and
  // has no domain, so the loaded "keep" survives. The port is 0x11F90, which is cut to 0x1F90
  // (8080), the 5 counts as true, and the null exclude becomes an empty text.
  Call([&](va_list a) { c.SetProxy(false, a); }, 0, 3, longText.c_str(), 0x1F90 + 0x10000, 5, "user", "secret", 0,
       static_cast<LPCSTR>(nullptr));
  EXPECT_EQ(c.proxy.type, 3u);
  EXPECT_EQ(c.proxy.server, longText.substr(0, 63));
  EXPECT_EQ(c.proxy.port, 0x1F90);
  EXPECT_TRUE(c.proxy.authorization);
  EXPECT_EQ(c.proxy.username, "user");
  EXPECT_EQ(c.proxy.password, "secret");
  EXPECT_EQ(c.proxy.domain, "keep");
  EXPECT_FALSE(c.proxy.dns);
  EXPECT_EQ(c.proxy.exclude, "");
  // The description must not reveal the password.
  EXPECT_EQ(c.DescribeProxy().find("secret"), std::string::npos);

  // With true a domain is expected between password and DNS; passing the wrong flag would shift
  // every later argument.
  Call([&](va_list a) { c.SetProxy(true, a); }, 0, 1, "", 8080, 0, "", "", "dom", 1, "ex");
  EXPECT_EQ(c.proxy.server, "");
  EXPECT_EQ(c.proxy.domain, "dom");
  EXPECT_TRUE(c.proxy.dns);
  EXPECT_EQ(c.proxy.exclude, "ex");

  Call([&](va_list a) { c.SetQorProxy(a); }, 0, 4, "relay", 9443);
  EXPECT_EQ(c.qorProxy.type, 4u);
  EXPECT_EQ(c.qorProxy.server, "relay");
  EXPECT_EQ(c.qorProxy.port, 9443);
}

TEST(EngineConfig, ProxyPasswordIsWipedInEveryCopy) {
  EngineConfig c = LoadConfig("<DUZodava><Proxy Password=\"pw\"/></DUZodava>");
  // Created after the load, so the checks below concern wipes made from here on.
  platform::test::WipeLog log;
  const void* copied = nullptr;
  {
    const EngineConfig copy = c;  // the engine keeps copies of its configuration
    EXPECT_EQ(copy.proxy.password, "pw");
    // Taken while the copy is alive; once the block ends it serves only as an address to look up
    // and must not be read.
    copied = copy.proxy.password.c_str();
  }
  // Three bytes are the two characters of "pw" and the terminating null.
  EXPECT_TRUE(log.covers(copied, 3));
  // Must be taken before SetProxy, which replaces the password and may leave the text at another
  // address.
  const void* held = c.proxy.password.c_str();
  Call([&](va_list a) { c.SetProxy(false, a); }, 0, 1, "", 80, 1, "user", "other", 0, "");
  EXPECT_EQ(c.proxy.password, "other");
  EXPECT_TRUE(log.covers(held, 3)) << "a replaced password";
}

}  // namespace
