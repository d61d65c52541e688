#pragma once
// A bench for the trading lock panels: a data hub whose trade connection records the
// requests it is given (deciphered) instead of sending them, a host widget standing for the
// trading pane, a trade delegate that records the main view's operations, scripted alerts,
// answers parsed from answer texts, and a fake clock for the panels' delayed calls.

#include "trade/ETradeComm.h"
#include "trade/ParseRecvParser.h"
#include "tradeserver/TradeAnswers.h"

#include "quote/EGetData.h"
#include "records/ClientInfo.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "uikit/TradeDelegate.h"

#include "ui/Alert.h"
#include "uitestsupport/QtTestApp.h"

#include <QWidget>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lockpaneltest {

using namespace etrade;

struct PanelRequest {
    std::int16_t objIndex;
    std::int16_t reqIndex;
    std::string text;  // the deciphered request text
};

// The trade connection's side of the bench: requests are deciphered and kept, never sent.
class RecordingTradeComm final : public ETradeComm {
public:
    explicit RecordingTradeComm(platform::MainLoop& mainLoop) : ETradeComm(mainLoop, "00:00:00:00:00:00") {}
    void useKey(const TradePacketKey* key) { key_ = key; }
    bool AsyncSendData(const Bytes& packet, std::int32_t, std::int16_t objIndex, std::int16_t reqIndex) override {
        const auto body = std::span(packet).subspan(std::min(packet.size(), TradeExtendHead::kSize));
        sent.push_back({objIndex, reqIndex, key_ ? TradeBodyCodec::decipherRequestText(body, *key_) : std::string()});
        return true;
    }
    std::vector<PanelRequest> sent;

private:
    const TradePacketKey* key_ = nullptr;
};

class RecordingTradeDelegate final : public TradeDelegate {
public:
    void minButtonClick() override { calls.push_back("min"); }
    void closeButtonClick() override { calls.push_back("close"); }
    void unlockButtonClick() override { calls.push_back("unlock"); }
    void tradeDBPHZunlockscreen() override { calls.push_back("DBPHZunlock"); }
    void tradeDBPHZinputGDDM() override { calls.push_back("DBPHZinputGDDM"); }
    std::vector<std::string> calls;
};

struct LockPanelFixture {
    LockPanelFixture() {
        comm.useKey(&hub.packetKey());
        hub.clientinfos = std::make_shared<ClientInfo>();
        hub.tradeLoginFlag = true;
        hub.inputSave.sessionID = 77;
        host.resize(900, 285);
    }

    // An answer as the trade connection hands it on, parsed from an answer text.
    std::shared_ptr<ParseRecv> answer(const std::string& text, std::uint64_t session = 77) const {
        auto parsed = std::make_shared<ParseRecv>();
        ParseRecvParser(hub.packetKey()).parseText(*parsed, text);
        parsed->sessionID = session;
        return parsed;
    }
    std::vector<QString> alertTexts() const {
        std::vector<QString> texts;
        for (const auto& a : alerts.shown()) texts.push_back(a.text);
        return texts;
    }

    platform::ui::test::FakeMainLoop fake;
    RecordingTradeComm comm{fake.loop()};
    EGetData hub{nullptr, &comm, fake.loop()};
    QWidget host;
    RecordingTradeDelegate delegate;
    platform::ui::ScriptedAlertSink alerts;
};

}  // namespace lockpaneltest
