#pragma once
// The session-key handshake on the trade connection: request 98 (key touch) after the
// fixed packet key has been put back, request 99 (key shake) with the reply QorT2EE makes
// from the server's key, and, when the shake's answer deciphers, the session key installed
// as the data hub's packet key. Every handshake ends with exactly one StartLogin to the
// delegate: true once the key is installed, false at the first failed step (an answer with
// another sign, a time-out, a malformed key text, a key that is not the one the site pins).
// Each failure the user is told of says what happened: a link that could not be made, a
// key that is no key, a key other than the pinned one, else a link lost or too late.
//
// Registered with the connection's receiver registry for the life of the object; main
// thread only.

#include "trade/ETradeComm.h"
#include "trade/QorT2EE.h"
#include "trade/SSLDelegate.h"

#include "quote/TradeRequests.h"
#include "records/AsyncRecvDelegate.h"

#include <cstdint>
#include <memory>

namespace etrade {

class QorT2EEEx : public AsyncRecvDelegate {
public:
    // What a failed step says when the link was lost or answered too late.
    static constexpr const char* kLinkLostText = "连接交易中心超时或网络已断开";

    // initWithParam: registers with the connection's receiver registry.
    QorT2EEEx(TradeRequests& trade, ETradeComm& comm);
    ~QorT2EEEx() override;
    QorT2EEEx(const QorT2EEEx&) = delete;
    QorT2EEEx& operator=(const QorT2EEEx&) = delete;

    // Starts a handshake; the connection must be connected or connecting.
    void StartSSLShake();
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    using AsyncRecvDelegate::OnReceiveData;

    void setAlertPresenter(ETradeComm::AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }
    QorT2EE& t2ee() { return *m_t2ee; }

    std::int32_t windindex = -1;
    bool m_breloginflag = false;  // a reconnection's handshake: time-outs are not shown
    SSLDelegate* mydelegate = nullptr;  // not owned

private:
    void onTouch(const ParseRecv& answer);
    void onShake(const ParseRecv& answer);
    void fail(const std::string& text);
    void finish(bool ok);

    TradeRequests& trade_;
    ETradeComm& comm_;
    std::unique_ptr<QorT2EE> m_t2ee = std::make_unique<QorT2EE>();
    ETradeComm::AlertPresenter alertPresenter_;
};

}  // namespace etrade
