#include "trade/QorT2EEEx.h"

#include "quote/ProxyFailureText.h"
#include "tradewire/TradeHttpHead.h"

#include "foundation/Log.h"

namespace etrade {

namespace {

constexpr char kReloginAlertTitle[] = "提示";
constexpr char kReloginAlertButton[] = "确定";
constexpr char kNotPinnedText[] = "交易中心的密钥与该站点设置的不符,已停止连接!";
constexpr char kBadKeyText[] = "交易中心的密钥无效,已停止连接!";
constexpr std::string_view kHandshakeSign = "I";

}  // namespace

QorT2EEEx::QorT2EEEx(TradeRequests& trade, ETradeComm& comm) : trade_(trade), comm_(comm) {
    windindex = comm_.areceiver().SetWinobjs(this);
    alertPresenter_ = [](const std::string& title, const std::string& text, const std::string&) {
        platform::Log::warning(title, ": ", text);
        return 1;
    };
}

QorT2EEEx::~QorT2EEEx() { comm_.areceiver().RemoveWinObjs(windindex); }

void QorT2EEEx::StartSSLShake() {
    trade_.ResetDesKey();
    trade_.sendTradeQueryData(TradeRequests::kKeyTouchIndex, static_cast<std::int16_t>(windindex), 0);
}

bool QorT2EEEx::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    if (!parser->IsTimeOut()) trade_.SetSessionID(parser->sessionID);
    if (reqIndex != TradeRequests::kKeyTouchIndex && reqIndex != TradeRequests::kKeyShakeIndex) return true;
    if (parser->psErrorSign != kHandshakeSign) {
        // A reconnection does not tell the user about a time-out or a refusal it will
        // report itself when it gives up.
        // A refused proxy tunnel (a lost network without a tip) has been told by the
        // connection already: one click, one box.
        const bool told = parser->psErrorNum == "-102" && !parser->btipflag;
        const bool silent = told || (m_breloginflag && (parser->psErrorNum == "-100" || parser->psErrorNum == "-101"));
        // A link that could not be made says so, and names the proxy when it was the proxy;
        // anything else reads as lost or late.
        const bool refused = parser->IsTimeOut2() &&
            (parser->psErrorData == ETradeComm::kConnectFailedText || parser->psErrorData == proxytext::kFailed);
        if (!silent) fail(refused ? parser->psErrorData : std::string(kLinkLostText));
        finish(false);
        return true;
    }
    if (reqIndex == TradeRequests::kKeyTouchIndex)
        onTouch(*parser);
    else
        onShake(*parser);
    return true;
}

// "type=<n>&pkey=<server key text>": the reply goes out as request 99.
void QorT2EEEx::onTouch(const ParseRecv& answer) {
    const std::string& text = answer.psErrorData;
    const std::size_t type = text.find("type=");
    const std::size_t key = text.find("&pkey=");
    if (type == std::string::npos || key == std::string::npos) {
        platform::Log::warning("key touch answer without a key");
        fail(kBadKeyText);
        finish(false);
        return;
    }
    const auto size = static_cast<std::int32_t>(TradeHttpHead::intValue(std::string_view(text).substr(type + 5)));
    const std::string pin = comm_.currentSite() ? comm_.currentSite()->keypin : std::string();
    const auto reply = m_t2ee->GetSecrityKey(size, std::string_view(text).substr(key + 6), pin);
    if (!reply) {
        platform::Log::warning("key touch answer refused");
        fail(m_t2ee->lastFailure() == QorT2EE::Failure::NotPinned ? kNotPinnedText : kBadKeyText);
        finish(false);
        return;
    }
    trade_.sendTradeWTData(TradeRequests::kKeyShakeIndex, static_cast<std::int16_t>(windindex), 0, *reply);
}

// "Key=<session key text>": the session key becomes the packet key.
void QorT2EEEx::onShake(const ParseRecv& answer) {
    const std::string& text = answer.psErrorData;
    const std::size_t at = text.find("Key=");
    std::optional<platform::Secret<std::string>> key;
    if (at != std::string::npos) key = m_t2ee->GetDeskey(std::string_view(text).substr(at + 4));
    if (!key) {
        platform::Log::warning("key shake answer refused");
        fail(kBadKeyText);
        finish(false);
        return;
    }
    trade_.SetDesKey(key->view());
    finish(true);
}

void QorT2EEEx::fail(const std::string& text) {
    if (alertPresenter_) alertPresenter_(kReloginAlertTitle, text, kReloginAlertButton);
}

void QorT2EEEx::finish(bool ok) {
    if (mydelegate) mydelegate->StartLogin(ok);
}

}  // namespace etrade
