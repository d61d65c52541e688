// A quote redirect about to leave a session, judged by the quote rights control under a
// fixed set of rules: the target the input chooses, then the request body as a peer may
// have built it (its number in the first two bytes). Reads must stay inside the body, and a
// refused request must come back as an error answer.
//
//   [target][body bytes]
#include "services/CHQRightCtrl.h"
#include "services/UtilityServices.h"
#include "support/FuzzInput.h"
#include "testdoubles/FakeAppCore.h"
#include "testsupport/TempDir.h"

#include "appcore/CCfgJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr const char* kFuzzRules = R"({"HQRightCtrl":{
  "TargetRight":{"0":{"Right":"A","Relation":1},"1":{"Right":"B","Relation":0}},
  "RightToSetCode":[
    {"Right":"X","Target":0,"SetCodes":"0,1,2,3","TipInfo":"t0","UnCodes":"600001"},
    {"Right":"B","Target":1,"SetCodes":"0,1","Range":"CN","TipInfo":"t1","DoMains":"0,7"},
    {"Right":"Q","Target":2,"DoMains":"1,9","TipInfo":"t2"}]}})";

class RulesCore : public qor::mobile::test::FakeAppCore {
public:
    explicit RulesCore(const std::string& root) : FakeAppCore(root) {
        const std::string path = std::string(GetHomePath()) + "syscfg.json";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fputs(kFuzzRules, file);
            std::fclose(file);
        }
        system_ = std::make_unique<CCfgJson>(qor::mobile::CfgType_Json, path.c_str(), false, true);
    }
    qor::mobile::ILocalCfg* GetSystemCfg() override { return system_.get(); }

private:
    std::unique_ptr<CCfgJson> system_;
};

struct World {
    platform::test::TempDir dir{"hqright"};
    RulesCore core{dir.path().string()};
    std::unique_ptr<CHQRightCtrl> rights;
    qor::mobile::ISession* session = nullptr;
    World() {
        RegisterUtilityServices(&core);
        core.CreateMBClient(16, "HQSession");
        session = core.sessionManager.FindSession("HQSession");
        rights = std::make_unique<CHQRightCtrl>(nullptr, &core);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static World world;
    fuzzinput::Input in(data, size);
    const int target = static_cast<int>(in.Byte() % 8) - 1;
    const std::string body = in.RestText();
    int reqNo = 0;
    if (body.size() >= 2) reqNo = static_cast<uint8_t>(body[0]) | static_cast<uint8_t>(body[1]) << 8;
    qor::zediv::IJob* job = world.session->CreateJob("CTAJob_Redirect", 0, 5);
    job->Set("ReqNo", reqNo);
    job->Set("Target", target);
    job->Set("Body", static_cast<const void*>(body.data()), static_cast<int>(body.size()));
    qor::mobile::SESSIONEVENT event{qor::mobile::Event_SendBefore, world.session, job};
    if (world.rights->CheckRight(world.session, &event) == 1) {
        int errCode = 0;
        job->Get("ErrCode", &errCode);
        if (errCode != CHQRightCtrl::kRefusedCode) std::abort();
    }
    job->Release();
    return 0;
}
