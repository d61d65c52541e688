// The trade connection: receiving answers, time-outs, disconnection and the failure
// records that stand in for answers.
#include "trade/ETradeComm.h"

#include "trade/ParseRecvParser.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeHttpHead.h"
#include "tradewire/TradeRequestFrame.h"

#include "foundation/Log.h"

namespace etrade {

using platform::AsyncTcpClient;
using platform::Log;

namespace {

const char* errorKindName(platform::SocketError::Kind kind) {
    switch (kind) {
    case platform::SocketError::None: return "";
    case platform::SocketError::ConnectFailed: return "ConnectFailed";
    case platform::SocketError::ConnectTimeout: return "ConnectTimeout";
    case platform::SocketError::ReadTimeout: return "ReadTimeout";
    case platform::SocketError::WriteTimeout: return "WriteTimeout";
    case platform::SocketError::ClosedByPeer: return "ClosedByPeer";
    case platform::SocketError::IoFailed: return "IoFailed";
    case platform::SocketError::TlsFailed: return "TlsFailed";
    }
    return "";
}

// The server's "session no longer valid" text; a text that sorts after it counts too.
constexpr std::string_view kSessionInvalid = "SESSION无效";

}  // namespace

std::shared_ptr<ParseRecv> ETradeComm::failure(std::string_view sign, std::string_view number, std::string_view text,
                                               bool tip) {
    auto record = std::make_shared<ParseRecv>();
    record->bsucflag = false;
    record->btipflag = tip;
    record->setFailure(sign, number, text);
    return record;
}

void ETradeComm::deliver(std::int32_t winIndex, std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& record) {
    m_areceiver.OnReceive(winIndex, reqIndex, record);
}

// The relogin answer goes to the reconnection object, whatever window index it carries.
ETradeComm::Target ETradeComm::answerTarget(std::int32_t winIndex, std::int32_t reqIndex) const {
    if (reqIndex == 1 && breloginflag) return {loginwindindex, 1};
    return {winIndex, reqIndex};
}

void ETradeComm::failAll(const std::shared_ptr<ParseRecv>& record) {
    std::vector<Target> targets;
    std::deque<::etrade::AsyncSendData> failed;
    failed.swap(sendqueue);
    // The newest first, as they stood in the queue from its end.
    for (auto it = failed.rbegin(); it != failed.rend(); ++it) targets.push_back({it->nobjIndex, it->nreqIndex});
    // A request on the wire outside the queue (the relogin) fails too.
    const bool onWireQueued = !failed.empty() && failed.front().bsended;
    if (brecvingflag && !onWireQueued) targets.push_back(answerTarget(m_nobjIndex, m_nreqIndex));
    if (brecvingflag) assembler.reset();
    brecvingflag = false;
    platform::LivenessToken::Watch token = alive.watch();
    for (const Target& t : targets) {
        if (t.reqIndex == 0) continue;
        deliver(t.winIndex, t.reqIndex, record);
        if (!token.alive()) return;
    }
}

// --- receiving ---

void ETradeComm::socket(AsyncTcpClient& sock, const std::vector<std::uint8_t>& data, long) {
    if (&sock != m_asyncSocket.get()) return;
    if (m_blogout) return;
    if (proxyRoute() && !isHttpProxyConn) {
        onProxyReply(data);
        return;
    }
    assembler.feed(data.data(), data.size());
    processCollected();
}

void ETradeComm::processCollected() {
    platform::LivenessToken::Watch token = alive.watch();
    for (;;) {
        TradeAnswerAssembler::Answer answer;
        const auto status = assembler.next(answer);
        if (status == TradeAnswerAssembler::Status::Incomplete) {
            queueRead();
            return;
        }
        if (status == TradeAnswerAssembler::Status::Refused) {
            onUnframeable();
            return;
        }
        const bool surplus = assembler.buffered() > 0;
        const Handled handled = handleAnswer(answer);
        if (handled == Handled::Stop || !token.alive()) return;
        // Bytes behind the answer are the start of the next one; look at them now rather
        // than when more arrive.
        if (surplus) continue;
        if (handled == Handled::Dropped)
            queueRead();  // the awaited answer is still to come
        else
            sendnextreq();
        return;
    }
}

bool ETradeComm::awaits(std::int16_t winIndex, std::int16_t reqIndex) const {
    // A heartbeat's answer carries the key 0 whatever window sent it.
    return brecvingflag && reqIndex == m_nreqIndex && (reqIndex == 0 || winIndex == m_nobjIndex);
}

ETradeComm::Handled ETradeComm::handleAnswer(TradeAnswerAssembler::Answer& answer) {
    const TradeExtendHead::Fields head = TradeExtendHead::read(answer.packet);
    const std::int16_t r = TradeExtendHead::requestIndex(answer.transkey);
    const std::int16_t w = TradeExtendHead::windowIndex(answer.transkey);
    if (!awaits(w, r)) {
        // The answer of a request already given up (timed out, failed): its asker has had
        // its one ending.
        Log::warning("trade answer ", w, ":", r, " dropped: no request awaits it");
        return Handled::Dropped;
    }
    brecvingflag = false;
    ntimeoutnum = 0;
    m_nlastrecvtime = nowSeconds();

    auto record = std::make_shared<ParseRecv>();
    record->bcompressed = static_cast<std::int8_t>(head.compressed);
    record->bencrypted = static_cast<std::int8_t>(head.encrypted);
    if (answer.rawLength) record->rawlen = *answer.rawLength;
    if (answer.compressLength) record->compresslen = *answer.compressLength;
    record->nreqindex = r;
    ParseRecvParser(*packetKey, textMeasurer.get()).parseit(*record, answer.packet);

    const bool sentHead = !sendqueue.empty() && sendqueue.front().bsended;
    if (record->psErrorNum == "423" && record->psErrorData >= kSessionInvalid) {
        assembler.reset();
        // The asker gets the "423" record below, so its request leaves the queue now; kept
        // there it would hold the queue busy and stop the key handshake of the reconnection.
        if (sentHead) sendqueue.pop_front();
        scheduleReconnect();
        if (r != 0) {
            const Target t = answerTarget(w, r);
            deliver(t.winIndex, t.reqIndex, failure("F", "423", kSessionInvalid, r == 1 && !breloginflag));
        }
        return Handled::Stop;
    }
    if (sentHead) sendqueue.pop_front();
    if (r == 0) {
        if (myDelegate) myDelegate->SetCHBSessionID(record->sessionID);
        return Handled::Delivered;
    }
    const Target t = answerTarget(w, r);
    deliver(t.winIndex, t.reqIndex, record);
    return Handled::Delivered;
}

// A head without end or a length that cannot be: the stream can no longer be cut into
// answers. The request on the wire fails as undecodable and the link is closed, which
// starts a reconnection when logged in.
void ETradeComm::onUnframeable() {
    Log::warning("trade answer stream cannot be framed; closing the connection");
    assembler.reset();
    if (brecvingflag) {
        const Target t = answerTarget(m_nobjIndex, m_nreqIndex);
        brecvingflag = false;
        if (!sendqueue.empty() && sendqueue.front().bsended) sendqueue.pop_front();
        if (t.reqIndex != 0) {
            auto record = std::make_shared<ParseRecv>();
            record->generror();
            platform::LivenessToken::Watch token = alive.watch();
            deliver(t.winIndex, t.reqIndex, record);
            if (!token.alive()) return;
        }
    }
    if (m_asyncSocket) m_asyncSocket->disconnect();
}

// --- time-outs ---

void ETradeComm::processtimeout() {
    if (!brecvingflag) return;
    const std::int64_t limit = m_nreqIndex == 1 ? kLoginTimeout : njobtimeout;
    if (nowSeconds() - m_sendtime > limit || !networkOk()) expireRequestOnWire();
}

void ETradeComm::expireRequestOnWire() {
    if (!sendqueue.empty() && sendqueue.front().bsended) sendqueue.pop_front();
    const std::string text = std::to_string(m_nobjIndex) + ":" + std::to_string(m_nreqIndex);
    brecvingflag = false;
    m_sendtime = nowSeconds();
    // Whatever of its answer arrived is of no use now.
    assembler.reset();
    onRecvTimeOut(text);
}

void ETradeComm::onRecvTimeOut(const std::string& text) {
    ++ntimeoutnum;
    const std::size_t colon = text.find(':');
    const std::int32_t w = static_cast<std::int32_t>(TradeHttpHead::intValue(text.substr(0, colon)));
    const std::int32_t r =
        colon == std::string::npos ? 0 : static_cast<std::int32_t>(TradeHttpHead::intValue(text.substr(colon + 1)));
    if (r != 0) {
        const Target t = answerTarget(w, r);
        platform::LivenessToken::Watch token = alive.watch();
        deliver(t.winIndex, t.reqIndex, failure("T", "-100", "接收应答超时或网络已断开", true));
        if (!token.alive()) return;
    }
    // The timed-out request, a handshake step included, has already left the queue.
    if (!brecvingflag && !breloginflag) sendnextreq();
}

// --- disconnection ---

void ETradeComm::socketDidDisconnect(AsyncTcpClient& sock, const platform::SocketError& error) {
    if (&sock != m_asyncSocket.get()) return;
    Log::info("onSocketDidDisconnect");
    isHttpProxyConn = false;
    proxyReply.reset();
    if (error) {
        m_strerrdomain = errorKindName(error.kind);
        m_nerrorcode = error.sysError;
    }
    m_bconokflag = false;
    assembler.reset();
    if (tradeLoginFlag && !breloginflag) {
        btipreloginflag = false;
        scheduleReconnect();
    } else if (brecvingflag) {
        // No reconnection will fail it: the request on the wire ends now, not at its time-out.
        expireRequestOnWire();
    }
}

}  // namespace etrade
