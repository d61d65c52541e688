/*
 * Sends failed jobs through a fake session that the error service is hooked into, and checks
 * whether the application receives the original failure, a "Local:ErrorNotify" notice or nothing.
 * Make() sets the configuration and builds the service, At() sets its clock, and FailedJob() then
 * delivers a failure. Session, clock and configuration belong to the fixture and outlast a
 * service, so loops note the queue length first and look only at what was added after it.
 */
#include "services/CErrorService.h"

#include "services/tests/ServicesFixture.h"

namespace {

using namespace servicetest;

class ErrorServiceTest : public ServiceTest {
 protected:
  CErrorService& Make(const std::string& system) {
    // The configuration is set before the service is built so that it applies to the new one. On a
    // repeated call the new service exists before the assignment destroys the old one, so both are
    // hooked for a moment.
    core_.SetSystem(system);
    svc_ = std::make_unique<CErrorService>(&core_, [this] { return core_.sessionManager.Now(); });
    return *svc_;
  }
  // The service unhooks itself as it goes, so it must be destroyed while the base's core_ and
  // sessions still exist.
  ~ErrorServiceTest() override { svc_.reset(); }

  void At(INT64 t) { core_.sessionManager.SetNow(t); }

  std::unique_ptr<CErrorService> svc_;
};

TEST_F(ErrorServiceTest, IntervalComesFromTheSystemConfiguration) {
  struct Case {
    std::string system;
    int nInterval;
  };
  // A missing value and 0 both give the default of 4, while a negative value is kept because it
  // has a meaning of its own.
  const Case cases[] = {
      {"", 4},
      {R"({"Public":{}})", 4},
      {R"({"Public":{"ErrReNotifyTime":0}})", 4},
      {R"({"Public":{"ErrReNotifyTime":9}})", 9},
      {R"({"Public":{"ErrReNotifyTime":-1}})", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    EXPECT_EQ(Make(c.system).GetInterval(), c.nInterval);
  }
}

TEST_F(ErrorServiceTest, RedirectFailuresAreAnnouncedOncePerInterval) {
  struct Case {
    std::string system;
    INT64 gap;
    // What the application receives for the second failure.
    std::vector<std::string> second;
  };
  // With the default of 4, a repeat after 2 reaches the application as the plain failure, and a
  // repeat after 5 is announced again. A negative interval turns notices off for redirects, so
  // even the first failure passes as it is.
  const Case cases[] = {
      {"", 2, {"CTAJob_Redirect:timeout"}},
      {"", 5, {"Local:ErrorNotify:timeout"}},
      {R"({"Public":{"ErrReNotifyTime":-1}})", 5, {"CTAJob_Redirect:timeout"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gap) + " " + c.system);
    // A new service has no memory of earlier notices; without it the same text at the same time
    // would count as a repeat.
    Make(c.system);
    At(1'800'000'000);
    const size_t from = session_->queued.size();
    FailedJob("CTAJob_Redirect", "timeout", 7, session_);
    const bool bNegative = svc_->GetInterval() < 0;
    EXPECT_EQ(Delivered(session_, from),
              bNegative ? std::vector<std::string>{"CTAJob_Redirect:timeout"}
                        : std::vector<std::string>{"Local:ErrorNotify:timeout"});
    At(1'800'000'000 + c.gap);
    const size_t mid = session_->queued.size();
    FailedJob("CTAJob_Redirect", "timeout", 7, session_);
    EXPECT_EQ(Delivered(session_, mid), c.second);
  }
}

TEST_F(ErrorServiceTest, TheNoticeCarriesTheFailureToTheClientThatSawIt) {
  Make("");
  qor::mobile::IMBClient* pOther = core_.CreateMBClient(16, "Other");
  FakeSession* pOtherSession = core_.sessionManager.Session("Other");
  At(1'800'000'000);
  FailedJob("CTAJob_Redirect", "lost", 12, pOtherSession);
  ASSERT_EQ(pOtherSession->queued.size(), 1u);
  const auto* pNotice = static_cast<FakeJob*>(pOtherSession->queued[0].pIJob);
  EXPECT_EQ(pNotice->name, "Local:ErrorNotify");
  EXPECT_EQ(pNotice->errType, 12);
  EXPECT_EQ(pNotice->errCode, 12);
  EXPECT_EQ(pNotice->errInfo, "lost");
  // The original answer is consumed, so the client sees the notice in its place and not both.
  EXPECT_EQ(pOtherSession->consumedBy, std::vector<std::string>{"ErrorSvc"});
  EXPECT_TRUE(session_->queued.empty());
  EXPECT_EQ(svc_->GetOwner(), pOther);
}

TEST_F(ErrorServiceTest, CacheNoticeFailuresAreAnnouncedOrDropped) {
  Make("");
  At(1'800'000'000);
  FailedJob("CTAJob_InetTQL", "stale", 3, session_, "Local:CacheNotify");
  At(1'800'000'002);
  // A repeat within the interval is dropped here, whereas a repeated redirect failure is passed
  // on.
  FailedJob("CTAJob_InetTQL", "stale", 3, session_, "Local:CacheNotify");
  // A text differing in one character counts on its own.
  FailedJob("CTAJob_InetTQL", "stalE", 3, session_, "Local:CacheNotify");
  EXPECT_EQ(Delivered(session_), (std::vector<std::string>{"Local:ErrorNotify:stale", "Local:ErrorNotify:stalE"}));

  // Other named requests and answers without an error pass untouched.
  const size_t from = session_->queued.size();
  FailedJob("CTAJob_InetTQL", "other", 3, session_, "ZOZ:QueryVer");
  FailedJob("CTAJob_RAW", "raw", 3, session_);
  FailedJob("CTAJob_Redirect", "", 0, session_);
  EXPECT_EQ(Delivered(session_, from),
            (std::vector<std::string>{"ZOZ:QueryVer:other", "CTAJob_RAW:raw", "CTAJob_Redirect:"}));

  // With a negative interval cache failures are always dropped.
  Make(R"({"Public":{"ErrReNotifyTime":-1}})");
  // "fresh" has not been seen before, so it is the negative interval and not a repeat that drops
  // it.
  const size_t before = session_->queued.size();
  FailedJob("CTAJob_InetTQL", "fresh", 3, session_, "Local:CacheNotify");
  EXPECT_EQ(session_->queued.size(), before);
}

TEST_F(ErrorServiceTest, LeavesTheSessionsWhenItGoes) {
  Make("");
  qor::mobile::IEventHook* pHook = svc_.get();
  EXPECT_TRUE(session_->HasHook(pHook));
  svc_.reset();
  // pHook no longer points to an object here; it serves only as an address to look for.
  EXPECT_FALSE(session_->HasHook(pHook));
}

}  // namespace
