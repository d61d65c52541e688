/*
 * Tests the exchange-rate service on fake sessions: the rates it starts with, when a login makes
 * it ask for new ones, and what an answer changes in memory and in "datacache.json". A test writes
 * its settings with SetSystem, builds the service with Make, and moves the clock and logs in with
 * Login. Requests then checks and lists the jobs sent, and Reply answers one of them by its code.
 * Clock, configuration and sessions belong to the fixture's core, so they outlast a service that
 * is rebuilt in the middle of a test.
 */
#include "marketdata/CExchangeRateSvc.h"

#include "appcore/CCfgJson.h"
#include "marketdata/tests/MaintainDataFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace maintaintest;

// Deliberately or not, this is no multiple of 128, so its float form differs from it, which the
// test of the stored round time makes use of.
constexpr INT64 kStart = 1'796'950'000;

class ExchangeRateSvcTest : public ::testing::Test {
 protected:
  ExchangeRateSvcTest() {
    core_.sessionManager.SetNow(kStart);
    client_ = core_.CreateMBClient(16, "HQSession");
    client_->SetUserInfo("qorid", "user", "code", 0);
    session_ = core_.sessionManager.Session("HQSession");
    // A file with nothing but the section head leaves the built-in rates in force until a test
    // writes its own lines.
    SetSystem("");
  }
  ~ExchangeRateSvcTest() override { svc_.reset(); }

  void SetSystem(const std::string& lines) {
    const std::string path = (dir_.path() / "sys.ini").string();
    cfgtest::WriteFile(path, "[Public]\r\n" + lines);
    core_.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
  }

  // Works as a restart: the new service finds what the old one left in the cache file. The old one
  // is destroyed first, since plain assignment would build the new one while the old one's hook
  // was still on the session.
  CExchangeRateSvc& Make() {
    svc_.reset();
    // The service takes its time from the fake session manager, so SetNow alone decides how much
    // time has passed.
    svc_ = std::make_unique<CExchangeRateSvc>(nullptr, &core_, [this] { return core_.sessionManager.Now(); });
    return *svc_;
  }

  std::string CachePath() { return std::string(core_.GetTmpPath()) + "datacache.json"; }

  // "datacache.json" as stored on disk, read by a configuration object of its own.
  float Stored(LPCSTR lpszKey) {
    CCfgJson file(qor::mobile::CfgType_Json, CachePath().c_str(), false, true);
    return file.GetFloat("ExchangeRate", lpszKey, -1, false);
  }

  void Login(INT64 at) {
    core_.sessionManager.SetNow(at);
    session_->CommitLoginSuccess();
  }

  // The rate requests sent since `from`, as "code@market".
  std::vector<std::string> Requests(size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < session_->executed.size(); ++i) {
      const FakeJob& job = *session_->executed[i];
      EXPECT_EQ(job.className, "CTAJob_Redirect");
      EXPECT_EQ(job.reqNo, 4650);
      EXPECT_EQ(job.target, 1);
      EXPECT_EQ(job.body.size(), 42u);
      // A failed EXPECT does not end the loop, so a body of another size is skipped before its
      // fixed offsets are read.
      if (job.body.size() != 42) continue;
      // Number and market are little-endian 16-bit values, 4650 being the bytes 0x2A 0x12; the
      // code follows from byte 4 as NUL-terminated text.
      EXPECT_EQ(static_cast<uint8_t>(job.body[0]) | static_cast<uint8_t>(job.body[1]) << 8, 4650);
      EXPECT_EQ(job.body[26], 1);
      const int market = static_cast<uint8_t>(job.body[2]) | static_cast<uint8_t>(job.body[3]) << 8;
      out.push_back(std::string(job.body.c_str() + 4) + "@" + std::to_string(market));
    }
    return out;
  }

  // The previous close is 0 unless given, so the last price alone decides the outcome.
  static std::string Answer(const std::string& code, float last, float prevClose = 0.0f) {
    hqbytes::QuoteAnswer a;
    a.descriptor.code = code;
    a.quotes[0].last = last;
    a.quotes[0].prevClose = prevClose;
    const Bytes b = hqbytes::QuoteAnswerBytes(a);
    return std::string(b.begin(), b.end());
  }

  // Answers the request of that code among those sent since `from`.
  void Reply(size_t from, const std::string& code, const std::string& body, int errType = 0) {
    // The first match is answered, so from must lie past earlier rounds that asked for the same
    // code.
    for (size_t i = from; i < session_->executed.size(); ++i)
      if (session_->executed[i]->body.c_str() + 4 == code)
        return session_->Answer(session_->executed[i], errType, body);
    ADD_FAILURE() << "no request for " << code;
  }

  float Rate() {
    // GetOpt returns 0 even for a name it does not serve; the -1 shows when no rate was written.
    float f = -1.0f;
    EXPECT_EQ(svc_->GetOpt("GetHK2RMBRate", &f), 0);
    return f;
  }

  // Declared before core_, which is constructed with its path; svc_ comes last because it uses
  // both.
  platform::test::TempDir dir_{"exchangerate"};
  TimerCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<CExchangeRateSvc> svc_;
};

TEST_F(ExchangeRateSvcTest, DollarRatesGiveTheHongKongRateInTheirPrecisionSteps) {
  // The expected rate is usd / hkd to four decimals: 6.8 / 7.76 = 0.87629 gives 0.8763, and 7.1 /
  // 7.8 = 0.91026 gives 0.9103.
  const struct {
    float usd, hkd, want;
  } cases[] = {{6.8f, 7.76f, 0.8763f}, {7.1f, 7.8f, 0.9103f}, {7.0f, 7.0f, 1.0f}, {1.0f, 3.0f, 0.3333f}};
  for (const auto& c : cases) EXPECT_EQ(CExchangeRateSvc::HK2RMBFrom(c.usd, c.hkd), c.want) << c.usd << "/" << c.hkd;
}

TEST_F(ExchangeRateSvcTest, FirstStartUsesBuiltInRatesAndStoresTheHongKongRate) {
  CExchangeRateSvc& svc = Make();
  EXPECT_EQ(svc.GetUSDRate(), 6.8f);
  EXPECT_EQ(svc.GetHKDRate(), 7.76f);
  EXPECT_EQ(Rate(), 0.8763f);
  EXPECT_EQ(svc.GetLastRefresh(), 0);
  EXPECT_EQ(Stored("HK2RMB"), 0.8763f);
  EXPECT_EQ(Stored("USD_RATE"), 0.0f);  // only the computed rate is written at start
}

TEST_F(ExchangeRateSvcTest, StoredRatesWinOverConfiguredOnesWhichWinOverBuiltIn) {
  // The stored 0 for HKD_RATE counts as no rate, so the configured 7.9 is used. HK2RMB is taken as
  // stored and not computed anew, as 7.2 / 7.9 would give 0.9114.
  cfgtest::WriteFile(CachePath(), R"({"ExchangeRate":{"USD_RATE":7.2,"HKD_RATE":0,"HK2RMB":0.91,"LastRefresh":5000}})");
  SetSystem("USD_RATE=7.5\r\nHKD_RATE=7.9\r\n");
  CExchangeRateSvc& svc = Make();
  EXPECT_EQ(svc.GetUSDRate(), 7.2f);
  EXPECT_EQ(svc.GetHKDRate(), 7.9f);
  EXPECT_EQ(Rate(), 0.91f);
  EXPECT_EQ(svc.GetLastRefresh(), 5000);
}

TEST_F(ExchangeRateSvcTest, QuoteLoginsAskForRatesAtMostEvery1801Seconds) {
  Make();
  Login(kStart);
  EXPECT_EQ(Requests(0), (std::vector<std::string>{"111000@10", "111010@10"}));
  // The round's time is kept as a float: a multiple of 128 s for present-day times.
  const float stored = Stored("LastRefresh");
  // The float nearest to kStart is 1,796,950,016, 16 seconds later, while the running service
  // keeps the exact time.
  EXPECT_EQ(stored, static_cast<float>(kStart));
  EXPECT_EQ(svc_->GetLastRefresh(), kStart);

  // Times count from the last round that sent something, not from the last login: 1800 seconds are
  // still too few, 1801 are enough.
  const struct {
    INT64 after;
    size_t sent;
  } logins[] = {{1000, 0}, {1800, 0}, {1801, 2}, {1000, 0}, {1802, 2}};
  INT64 last = kStart;
  for (const auto& l : logins) {
    const size_t before = session_->executed.size();
    Login(last + l.after);
    EXPECT_EQ(session_->executed.size() - before, l.sent) << l.after;
    if (l.sent) last += l.after;
  }

  // A restarted service reads the round back with the fraction cut off.
  CExchangeRateSvc& again = Make();
  // The last round was at kStart + 3603, whose nearest float is 1,796,953,600, so the restarted
  // service is 3 seconds off the exact time.
  EXPECT_EQ(again.GetLastRefresh(), static_cast<INT64>(Stored("LastRefresh")));
}

TEST_F(ExchangeRateSvcTest, OnlyTheQuoteSessionStartsARound) {
  Make();
  core_.CreateMBClient(16, "TQSession")->SetUserInfo("qorid", "user", "code", 0);
  core_.sessionManager.Session("TQSession")->CommitLoginSuccess();
  EXPECT_TRUE(session_->executed.empty());
  EXPECT_TRUE(core_.sessionManager.Session("TQSession")->executed.empty());
  EXPECT_EQ(svc_->GetLastRefresh(), 0);
}

TEST_F(ExchangeRateSvcTest, ConfigurationChoosesTheRateSecurities) {
  // With both settings on, 5_RMBHK is asked for alone; a setting of 0 acts like a missing one.
  const struct {
    const char* lines;
    std::vector<std::string> asked;
  } cases[] = {
      {"UserRMBHKExchange=1\r\nUserHKDCNYExchange=1\r\n", {"5_RMBHK@38"}},
      {"UserHKDCNYExchange=1\r\n", {"HKDCNY@101"}},
      {"UserHKDCNYExchange=0\r\n", {"111000@10", "111010@10"}},
  };
  INT64 at = kStart;
  for (const auto& c : cases) {
    SetSystem(c.lines);
    Make();
    const size_t from = session_->executed.size();
    // Each service reads the previous one's round time from the cache file, so the clock must move
    // more than 1800 seconds for every case.
    Login(at += 4000);
    EXPECT_EQ(Requests(from), c.asked) << c.lines;
  }
  // A direct answer sets the Hong Kong rate at once.
  Reply(session_->executed.size() - 2, "111000", Answer("111000", 7.3f));
  EXPECT_EQ(Rate(), 0.8763f);  // one dollar answer is not yet a pair
}

TEST_F(ExchangeRateSvcTest, DollarAnswersSetTheirRatesAndThePairTheHongKongRate) {
  Make();
  Login(kStart);
  Reply(0, "111000", Answer("111000", 7.1f));
  EXPECT_EQ(svc_->GetUSDRate(), 7.1f);
  // With one new dollar rate the Hong Kong rate stays as it was, so no rate is computed from a new
  // and an old value.
  EXPECT_EQ(Rate(), 0.8763f);
  Reply(0, "111010", Answer("111010", 7.8f));
  EXPECT_EQ(svc_->GetHKDRate(), 7.8f);
  EXPECT_EQ(Rate(), 0.9103f);
  EXPECT_EQ(Stored("USD_RATE"), 7.1f);
  EXPECT_EQ(Stored("HKD_RATE"), 7.8f);
  EXPECT_EQ(Stored("HK2RMB"), 0.9103f);
  // The answers were the service's own: nothing reached the client.
  EXPECT_TRUE(session_->queued.empty());
}

TEST_F(ExchangeRateSvcTest, PricesFallBackToThePreviousCloseAndBadAnswersChangeNothing) {
  SetSystem("UserHKDCNYExchange=1\r\n");
  Make();
  Login(kStart);
  Reply(0, "HKDCNY", Answer("HKDCNY", 0.0f, 0.92f));
  EXPECT_EQ(Rate(), 0.92f);
  EXPECT_EQ(Stored("HK2RMB"), 0.92f);

  hqbytes::QuoteAnswer two;
  two.descriptor.code = "HKDCNY";
  two.quotes.push_back(two.quotes[0]);
  const Bytes twoSections = hqbytes::QuoteAnswerBytes(two);
  std::string shortAnswer = Answer("HKDCNY", 0.95f);
  shortAnswer.pop_back();
  // In order: two quote sections, one byte missing, another security's code, and a single byte.
  // The 0.95 differs from the held 0.92, so a wrongly accepted price would show.
  const std::string bad[] = {std::string(twoSections.begin(), twoSections.end()), shortAnswer, Answer("600000", 0.95f),
                             std::string(1, '\x01')};
  for (const std::string& body : bad) {
    // Each body needs a request of its own, hence a login 1801 seconds after the previous round.
    Login(svc_->GetLastRefresh() + 1801);
    Reply(session_->executed.size() - 1, "HKDCNY", body);
    EXPECT_EQ(Rate(), 0.92f) << body.size();
  }
  // A zero price keeps the held rate and writes it back.
  Login(svc_->GetLastRefresh() + 1801);
  Reply(session_->executed.size() - 1, "HKDCNY", Answer("HKDCNY", 0.0f, 0.0f));
  EXPECT_EQ(Rate(), 0.92f);
}

TEST_F(ExchangeRateSvcTest, AFailedRequestIsSwallowedAndThePairCompletesLater) {
  Make();
  Login(kStart);
  Reply(0, "111000", Answer("111000", 7.0f));
  Reply(0, "111010", "", 10001);
  EXPECT_EQ(Rate(), 0.8763f);
  EXPECT_TRUE(session_->queued.empty());
  Login(kStart + 1801);
  // Starting at 2 skips the first round, whose 111010 request has already failed. The 7.0 from
  // that round still counts, and 7.0 / 7.0 gives 1.
  Reply(2, "111010", Answer("111010", 7.0f));  // completes the pair left open
  EXPECT_EQ(Rate(), 1.0f);
}

TEST_F(ExchangeRateSvcTest, OptionsAndTheHookLeavingWithTheService) {
  Make();
  float untouched = 3.5f;
  // This name is not served as an option: the call still returns 0 but leaves the caller's value
  // alone.
  EXPECT_EQ(svc_->GetOpt("GetUSDRate", &untouched), 0);
  EXPECT_EQ(untouched, 3.5f);
  EXPECT_TRUE(session_->HasHook(svc_.get()));
  // Taken while the service lives and afterwards only compared, never dereferenced.
  const qor::mobile::IEventHook* gone = svc_.get();
  svc_.reset();
  for (auto* pIHook : session_->Hooks()) EXPECT_NE(pIHook, gone);
}

}  // namespace
