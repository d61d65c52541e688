#pragma once
// A bridge whose login-chain sessions are FakeSessions: a test starts a login, queues the
// session's connection event and the answers of the jobs the bridge sent, and drains them
// as the notify objects would. The data services record what they are set to, and the
// device id is fixed.

#include "BridgeFixture.h"
#include "DrainFixture.h"
#include "RecordingDataService.h"

#include "bridge/CheckUserRequest.h"
#include "bridge/StringEncoding.h"

#include "appcore/IMBClient.h"
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge::test {

using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

class LoginPushReceiver : public PushNotifyProtocol {
public:
    void OnPushNotify(const Value& push, const Value&) override { pushes.push_back(push); }
    std::vector<Value> pushes;
};

class LoginChainFixture : public BridgeFixture {
protected:
    LoginChainFixture() {
        RecordingDataService::Log() = &log_;
        for (const char* name : {"MSG_TPSER_LOGIN_OK", "MSG_TPSER2_LOGIN_OK"}) {
            tokens_.push_back(
                center_.addObserver(name, [this](const platform::Notification& n) { posted_.push_back(n.name); }));
        }
        bridge().SetUtilityCalls({nullptr, nullptr, [] { return std::string("QorMac_dev1"); }});
    }
    ~LoginChainFixture() override { RecordingDataService::Log() = nullptr; }

    void StartWithServices() {
        Start();
        RecordingDataService::RegisterAll(holder().GetAppCore());
    }

    // A connection event (failed with the text when one is given) on the session, drained.
    void ConnectEvent(const std::string& name, std::int32_t type, DrainFamily family,
                      const std::optional<std::string>& error = std::nullopt) {
        FakeSession* session = Session(name);
        ASSERT_NE(session, nullptr) << name;
        auto* job = new FakeJob("CTAJob_OpenEx", 0, 2);
        job->Set("ErrInfo", error.value_or("").c_str());
        session->Answer(job, error ? 1 : 0, "", error ? qor::mobile::Event_JobFail : qor::mobile::Event_Connected);
        job->Release();
        bridge().Drain(family, type);
    }

    // The last job the session sent.
    FakeJob* LastSent(const std::string& name) {
        FakeSession* session = Session(name);
        return session && !session->executed.empty() ? session->executed.back() : nullptr;
    }

    // A field of the last request sent on the session, by name or by id.
    std::optional<std::string> SentField(const std::string& name, const char* field) {
        FakeJob* job = LastSent(name);
        IXCommon reader;
        if (!job || !reader.ReadInitIXStr(CheckUserRequest::kFunction, job->body) || !reader.MoveToFirst())
            return std::nullopt;
        return reader.GetItemValue(field, false, StringEncoding::GB18030, 1024);
    }
    std::optional<std::string> SentField(const std::string& name, std::uint16_t fieldId, bool secure = false) {
        FakeJob* job = LastSent(name);
        IXCommon reader;
        if (!job || !reader.ReadInitIXStr("100", job->body) || !reader.MoveToFirst()) return std::nullopt;
        return reader.GetItemValue2(fieldId, secure, StringEncoding::GB18030, 1024);
    }

    // Answers the last sent job and drains the session.
    void AnswerLast(const std::string& name, std::int32_t type, DrainFamily family, const std::string& body,
                    int errType = 0) {
        FakeJob* job = LastSent(name);
        ASSERT_NE(job, nullptr) << name;
        Session(name)->Answer(job, errType, body);
        bridge().Drain(family, type);
    }

    qor::mobile::IMBClient* Client(const char* sessionName) {
        return holder().GetAppCore().FindMBClientBySessionName(sessionName);
    }

    ServiceLog log_;
    std::vector<platform::ObserverToken> tokens_;
    std::vector<std::string> posted_;
    std::shared_ptr<CallRecorder> caller_ = std::make_shared<CallRecorder>();
};

}  // namespace bridge::test
