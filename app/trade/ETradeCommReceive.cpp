// The trade connection: receiving answers, time-outs, disconnection and the failure
// records that stand in for answers.
#include "trade/ETradeComm.h"

#include "trade/ParseRecvParser.h"
#include "quote/ProxyFailureText.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeHttpHead.h"
#include "tradewire/TradeRequestFrame.h"

#include "foundation/Log.h"

#include <algorithm>

namespace etrade {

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
    if (reqIndex == jyreq::kLogin && breloginflag) return {loginwindindex, jyreq::kLogin};
    return {winIndex, reqIndex};
}

void ETradeComm::failAll(const std::shared_ptr<ParseRecv>& record) {
    std::vector<Target> targets;
    std::deque<::etrade::AsyncSendData> failed;
    failed.swap(sendqueue);
    // The newest first, as they stood in the queue from its end.
    for (auto it = failed.rbegin(); it != failed.rend(); ++it)
        if (!it->bsended || !brecvingflag) targets.push_back({it->nobjIndex, it->nreqIndex});
    // The request on the wire (in the queue or, the relogin, outside it) may have been acted
    // on: its failure says so.
    std::optional<Target> onWire;
    if (brecvingflag) onWire = answerTarget(m_nobjIndex, m_nreqIndex);
    if (brecvingflag) forgetAnswer();
    brecvingflag = false;
    heldRelogin.reset();
    platform::LivenessToken::Watch token = alive.watch();
    const bool tellWire = onWire && onWire->reqIndex != jyreq::kHeartbeat;
    if (tellWire) endingsDue_.push_back(onWire->winIndex);
    deliverAll(targets, record);
    if (!token.alive() || !tellWire) return;
    auto sent = std::make_shared<ParseRecv>(*record);
    sent->bsentflag = true;
    dueDelivered(onWire->winIndex);
    deliver(onWire->winIndex, onWire->reqIndex, sent);
}

void ETradeComm::dueDelivered(std::int32_t winIndex) {
    const auto it = std::find(endingsDue_.begin(), endingsDue_.end(), winIndex);
    if (it != endingsDue_.end()) endingsDue_.erase(it);
}

void ETradeComm::failWaiting(const std::shared_ptr<ParseRecv>& record) {
    std::vector<Target> targets;
    for (auto it = sendqueue.rbegin(); it != sendqueue.rend(); ++it)
        if (!it->bsended) targets.push_back({it->nobjIndex, it->nreqIndex});
    std::erase_if(sendqueue, [](const ::etrade::AsyncSendData& e) { return !e.bsended; });
    deliverAll(targets, record);
}

void ETradeComm::deliverAll(const std::vector<Target>& targets, const std::shared_ptr<ParseRecv>& record) {
    platform::LivenessToken::Watch token = alive.watch();
    // Those not yet delivered still count as owed (see owes).
    for (const Target& t : targets)
        if (t.reqIndex != jyreq::kHeartbeat) endingsDue_.push_back(t.winIndex);
    for (const Target& t : targets) {
        if (t.reqIndex == jyreq::kHeartbeat) continue;
        dueDelivered(t.winIndex);
        deliver(t.winIndex, t.reqIndex, record);
        if (!token.alive()) return;
    }
}

// --- receiving ---

void ETradeComm::linkData(const std::vector<std::uint8_t>& data) {
    if (m_blogout) return;
    assembler.feed(data.data(), data.size());
    processCollected();
}

void ETradeComm::forgetAnswer() {
    assembler.reset();
    inflater.cancel();
    decoding = false;
}

void ETradeComm::processCollected() {
    // The answer being inflated comes first; what arrives meanwhile waits behind it.
    if (decoding) {
        queueRead();
        return;
    }
    platform::LivenessToken::Watch token = alive.watch();
    for (;;) {
        TradeAnswerAssembler::Answer answer;
        const auto status = assembler.next(answer);
        if (status == TradeAnswerAssembler::Status::Incomplete) break;
        if (status == TradeAnswerAssembler::Status::Refused) {
            onUnframeable();
            return;
        }
        // Bytes behind the answer are the start of the next one (or a stray copy): looked at
        // now rather than when more arrive.
        const Handled handled = handleAnswer(answer);
        if (!token.alive() || handled == Handled::Stop) return;
        if (handled == Handled::Decoding) {
            queueRead();
            return;
        }
    }
    // Whatever the bytes were, a request waiting behind a finished one goes out now.
    if (brecvingflag)
        queueRead();
    else
        sendnextreq();
}

bool ETradeComm::awaits(std::int16_t winIndex, std::int16_t reqIndex) const {
    // A heartbeat's answer carries the key 0 whatever window sent it.
    return brecvingflag && reqIndex == m_nreqIndex && (reqIndex == jyreq::kHeartbeat || winIndex == m_nobjIndex);
}

std::optional<std::uint64_t> ETradeComm::takeGivenUp(std::int16_t winIndex, std::int16_t reqIndex) {
    const auto it = std::find_if(givenUp.begin(), givenUp.end(), [&](const GivenUp& g) {
        return g.target.winIndex == winIndex && g.target.reqIndex == reqIndex;
    });
    if (it == givenUp.end()) return std::nullopt;
    const std::uint64_t serial = it->serial;
    const auto before = static_cast<std::size_t>(it - givenUp.begin());
    givenUp.erase(it);
    forgetGivenUp(before);
    return serial;
}

void ETradeComm::forgetGivenUp(std::size_t count) {
    platform::LivenessToken::Watch token = alive.watch();
    // One at a time: those not yet told still count as owed under their window index, so
    // that an index given up is not removed before the last of them reached its asker.
    for (; count > 0 && !givenUp.empty(); --count) {
        const GivenUp g = givenUp.front();
        givenUp.pop_front();
        m_areceiver.OnLateAnswerGone(g.target.winIndex, g.target.reqIndex, g.serial);
        if (!token.alive()) return;
    }
}

ETradeComm::Handled ETradeComm::handleAnswer(TradeAnswerAssembler::Answer& answer) {
    const TradeExtendHead::Fields head = TradeExtendHead::read(answer.packet);
    const std::int16_t r = TradeExtendHead::requestIndex(answer.transkey);
    const std::int16_t w = TradeExtendHead::windowIndex(answer.transkey);
    // An answer under the key of a request given up on is that request's: its asker sends
    // what follows under another key. Answers come in the order of the requests, so those
    // given up before it will not be answered any more.
    platform::LivenessToken::Watch token = alive.watch();
    const std::optional<std::uint64_t> lateOf = takeGivenUp(w, r);
    const bool late = lateOf.has_value();
    const bool awaited = !late && awaits(w, r);
    // Those given up before the request on the wire will not be answered any more.
    if (awaited) forgetGivenUp(givenUp.size());
    if (!token.alive()) return Handled::Stop;
    if (!awaited && !late) {
        // The answer of a request already failed (not by a time-out of this link): its
        // asker has had its one ending and expects nothing more.
        Log::warning("trade answer ", w, ":", r, " dropped: no request awaits it");
        return Handled::Dropped;
    }
    auto record = std::make_shared<ParseRecv>();
    record->bcompressed = static_cast<std::int8_t>(head.compressed);
    record->bencrypted = static_cast<std::int8_t>(head.encrypted);
    if (answer.rawLength) record->rawlen = *answer.rawLength;
    if (answer.compressLength) record->compresslen = *answer.compressLength;
    record->nreqindex = r;
    if (late) record->requestSerial = *lateOf;
    if (head.hasSession) record->sessionID = head.sessionID;
    if (record->bcompressed == 1) {
        decodeOffLoop(std::move(record), std::move(answer.packet), w, r, late);
        return Handled::Decoding;
    }
    const auto text = TradeBodyCodec::decodeAnswerText(answer.packet, record->bcompressed, record->bencrypted,
                                                       record->rawlen, *packetKey);
    return finishAnswer(record, text, w, r, late);
}

// Inflating may take a while (an answer may announce tens of MiB): it runs on a thread of
// its own with a copy of the key, and the answer is finished on the loop. The request stays
// on the wire meanwhile, so its time-out still counts; giving it up drops the result.
void ETradeComm::decodeOffLoop(std::shared_ptr<ParseRecv> record, Bytes packet, std::int16_t winIndex,
                               std::int16_t reqIndex, bool late) {
    decoding = true;
    auto key = std::make_shared<const TradePacketKey>(packetKey->bytes());
    auto bytes = std::make_shared<const Bytes>(std::move(packet));
    const std::int8_t compressed = record->bcompressed;
    const std::int8_t encrypted = record->bencrypted;
    const std::int32_t rawLength = record->rawlen;
    platform::LivenessToken::Watch token = alive.watch();
    inflater.run([this, token, record = std::move(record), key, bytes, compressed, encrypted, rawLength, winIndex,
                  reqIndex, late] {
        auto text = TradeBodyCodec::decodeAnswerText(*bytes, compressed, encrypted, rawLength, *key);
        return std::function<void()>([this, token, record, text = std::move(text), winIndex, reqIndex, late] {
            if (!token.alive()) return;
            decoding = false;
            if (finishAnswer(record, text, winIndex, reqIndex, late) == Handled::Stop || !token.alive()) return;
            processCollected();
        });
    });
}

ETradeComm::Handled ETradeComm::finishAnswer(const std::shared_ptr<ParseRecv>& record,
                                             const std::optional<std::string>& text, std::int16_t w, std::int16_t r,
                                             bool late) {
    // Any answer shows that the link carries answers again: a failure told before was not
    // its loss.
    ntimeoutnum = 0;
    lossToldAhead_ = false;
    m_nlastrecvtime = nowSeconds();
    ParseRecvParser(*packetKey, textMeasurer.get()).parseDecoded(*record, text);
    if (late) {
        deliverLate(record, w, r);
        return Handled::Delivered;
    }
    brecvingflag = false;

    const bool sentHead = !sendqueue.empty() && sendqueue.front().bsended;
    // The asker gets its answer or the "423" record below, so its request leaves the queue
    // now; kept there it would hold the queue busy and stop the key handshake of the
    // reconnection.
    if (sentHead) sendqueue.pop_front();
    if (record->psErrorNum == "423" && record->psErrorData >= kSessionInvalid) {
        // Only a session can be brought back: before a login there is none, and a
        // reconnection would only mark a login as needed, which holds back the next one.
        const bool session = tradeLoginFlag != 0;
        if (session) {
            forgetAnswer();
            scheduleReconnect();
        }
        if (r != 0) {
            const Target t = answerTarget(w, r);
            deliver(t.winIndex, t.reqIndex, failure("F", "423", kSessionInvalid, r == 1 && !breloginflag));
        }
        return session ? Handled::Stop : Handled::Delivered;
    }
    if (r == 0) {
        if (myDelegate) myDelegate->SetCHBSessionID(record->sessionID);
        return Handled::Delivered;
    }
    const Target t = answerTarget(w, r);
    deliver(t.winIndex, t.reqIndex, record);
    return Handled::Delivered;
}

// The request on the wire, if any, is not this one's: it stays awaited. The asker is told
// from the loop, not from here: its box waits for the trader, and meanwhile the link goes on
// reading answers and sending what is confirmed behind the box.
void ETradeComm::deliverLate(const std::shared_ptr<ParseRecv>& record, std::int16_t w, std::int16_t r) {
    platform::LivenessToken::Watch token = alive.watch();
    loop.postDelayed(platform::MainLoop::Duration::zero(), [this, token, record, w, r] {
        if (!token.alive()) return;
        const bool taken = m_areceiver.OnLateAnswer(w, r, record);
        Log::warning("trade answer ", w, ":", r, " came after its time-out",
                     taken ? "; shown as late" : "; nobody took it");
    });
}

// A head without end or a length that cannot be: the stream can no longer be cut into
// answers. The request on the wire fails as undecodable and the link is closed, which
// starts a reconnection when logged in and fails what waited otherwise.
void ETradeComm::onUnframeable() {
    Log::warning("trade answer stream cannot be framed; closing the connection");
    forgetAnswer();
    if (brecvingflag) {
        const Target t = answerTarget(m_nobjIndex, m_nreqIndex);
        brecvingflag = false;
        if (!sendqueue.empty() && sendqueue.front().bsended) sendqueue.pop_front();
        if (t.reqIndex != jyreq::kHeartbeat) {
            auto record = std::make_shared<ParseRecv>();
            record->generror();
            record->bsentflag = true;
            platform::LivenessToken::Watch token = alive.watch();
            deliver(t.winIndex, t.reqIndex, record);
            if (!token.alive()) return;
        }
    }
    link.close();
    linkLost();
}

// --- time-outs ---

void ETradeComm::processtimeout() {
    if (!networkOk()) {
        platform::LivenessToken::Watch token = alive.watch();
        if (brecvingflag) expireRequestOnWire();
        // Nothing can carry the waiting ones either; they hear it now, as a request given
        // now would.
        if (token.alive() && !sendqueue.empty())
            failWaiting(failure("R", "-102", "网络已断开,请检查网络环境!", !breloginflag));
        return;
    }
    if (tunnelMissing() && link.isOpen() && nowSeconds() - linkOpenedAt_ > kTunnelTimeout) {
        // Ended as a link that closed before its tunnel opened: the proxy's failure, in its
        // words, for whatever waited on it (a login's handshake, a reconnection's relogin).
        Log::warning("trade connection: the proxy did not open the tunnel in time");
        link.close();
        linkLost();
        return;
    }
    if (brecvingflag) {
        const bool heartbeat = m_nreqIndex == jyreq::kHeartbeat;
        // A reconnection's key handshake is answered at once by a server that hears it, as
        // its relogin is: one that reached a server that stopped answering (its connections
        // still taken) gives up within a login's time-out, not a request's.
        const bool reconnectionStep = breloginflag &&
            (m_nreqIndex == TradeRequestFrame::kTouchIndex || m_nreqIndex == TradeRequestFrame::kShakeIndex);
        const std::int64_t limit = m_nreqIndex == jyreq::kLogin || reconnectionStep ? kLoginTimeout
            : heartbeat                                                             ? kProbeTimeout
                                                                                    : njobtimeout;
        const bool session = tradeLoginFlag == 1 && !breloginflag && !bneedreloginflag && !m_blogout;
        // Behind an answer still due, silence may be a slow broker's; bytes its host never
        // acknowledged are a network gone, and the next request must not go out on it.
        if (session && networkGoneBehindDue()) {
            Log::warning("trade connection: what was sent is not acknowledged; the link is taken for lost");
            takeLinkForLost();
            return;
        }
        if (nowSeconds() - m_sendtime <= limit) return;
        // A heartbeat is answered at once by a server that hears it: unanswered, the link of
        // the session is dead, and the reconnection (which tells the pane) starts now rather
        // than after further rounds of silence.
        if (heartbeat && session) {
            if (heartbeatBehindDue()) {
                dropHeartbeatOnWire();
                return;
            }
            Log::warning("trade connection: the heartbeat went unanswered; the link is taken for lost");
            takeLinkForLost();
            return;
        }
        expireRequestOnWire();
    } else if (!sendqueue.empty() && !sendqueue.front().bsended) {
        // Nothing is on the wire: the next request goes out, whatever left the queue idle.
        sendnextreq();
    } else {
        probeIfQuiet();
    }
}

// The server answers in order: a heartbeat written after a request given up waits behind
// that request's answer, which a slow broker may still give. Its silence says nothing of the
// link then, unless the link has been silent for so long that a request would reconnect first.
bool ETradeComm::heartbeatBehindDue() const {
    return !givenUp.empty() && nowSeconds() - m_nlastrecvtime <= kStaleSeconds;
}

// Only what has been on the wire for a heartbeat's time-out is judged: a host that is there
// acknowledges within a round trip. Through a proxy the acknowledgement is the proxy's, so a
// network gone behind it is still told by the long silence (kStaleSeconds).
bool ETradeComm::networkGoneBehindDue() const {
    if (givenUp.empty() || nowSeconds() - m_sendtime <= kProbeTimeout || !sendStateProbe) return false;
    const std::optional<platform::TcpSendState> state = sendStateProbe();
    if (!state || state->unacknowledged == 0) return false;
    Log::info("trade connection: ", state->unacknowledged, " bytes unacknowledged after ", state->retransmits,
              " retransmissions");
    return true;
}

// A request on the wire stays there for the reconnection, which fails it as sent (the
// server's host may have had it, only its acknowledgement lost); a heartbeat is nobody's.
// Nothing queued behind it goes out on the dead link: the reconnection fails it as never
// sent.
void ETradeComm::takeLinkForLost() {
    if (m_nreqIndex == jyreq::kHeartbeat) {
        if (!sendqueue.empty() && sendqueue.front().bsended) sendqueue.pop_front();
        brecvingflag = false;
    }
    link.close();
    linkLost();
}

// Not a time-out: counted as one, the next request would reconnect first and throw away the
// answers still due. What was collected of an answer stays; it is one of theirs.
void ETradeComm::dropHeartbeatOnWire() {
    if (!sendqueue.empty() && sendqueue.front().bsended) sendqueue.pop_front();
    brecvingflag = false;
    m_sendtime = nowSeconds();
    sendnextreq();
}

void ETradeComm::probeIfQuiet() {
    if (tradeLoginFlag != 1 || breloginflag || bneedreloginflag || m_blogout || !m_bconokflag || tunnelMissing())
        return;
    if (brecvingflag || !sendqueue.empty() || !myDelegate) return;
    if (nowSeconds() - m_nlastrecvtime < kQuietProbe) return;
    myDelegate->startSendCHB();
}

void ETradeComm::expireRequestOnWire() {
    if (!sendqueue.empty() && sendqueue.front().bsended) sendqueue.pop_front();
    // Its answer may still come on this link: then it is told as late, not dropped.
    if (m_nreqIndex != jyreq::kHeartbeat) {
        givenUp.push_back({{m_nobjIndex, m_nreqIndex}, wireSerial_});
        platform::LivenessToken::Watch token = alive.watch();
        if (givenUp.size() > kMaxGivenUp) forgetGivenUp(1);
        if (!token.alive()) return;
    }
    const std::string text = std::to_string(m_nobjIndex) + ":" + std::to_string(m_nreqIndex);
    brecvingflag = false;
    heldRelogin.reset();
    m_sendtime = nowSeconds();
    // Whatever of its answer arrived is of no use now.
    forgetAnswer();
    onRecvTimeOut(text, wireSerial_);
}

void ETradeComm::onRecvTimeOut(const std::string& text, std::uint64_t serial) {
    ++ntimeoutnum;
    const std::size_t colon = text.find(':');
    const std::int32_t w = static_cast<std::int32_t>(TradeHttpHead::intValue(text.substr(0, colon)));
    const std::int32_t r =
        colon == std::string::npos ? 0 : static_cast<std::int32_t>(TradeHttpHead::intValue(text.substr(colon + 1)));
    if (r != 0) {
        const Target t = answerTarget(w, r);
        platform::LivenessToken::Watch token = alive.watch();
        // It had been written: the server may have acted on it.
        auto record = failure("T", "-100", kLostText, true);
        record->bsentflag = true;
        record->requestSerial = serial;
        deliver(t.winIndex, t.reqIndex, record);
        if (!token.alive()) return;
    }
    // The timed-out request, a handshake step included, has already left the queue.
    if (!brecvingflag && !breloginflag) sendnextreq();
}

// --- disconnection ---

void ETradeComm::linkClosed(const platform::SocketError& error) {
    Log::info("onSocketDidDisconnect");
    if (error) {
        m_strerrdomain = errorKindName(error.kind);
        m_nerrorcode = error.sysError;
    }
    linkLost();
}

void ETradeComm::linkLost() {
    const bool wasConnected = m_bconokflag;
    // Through the proxy, a link that ends before its tunnel opened never reached past the
    // proxy: the proxy is what failed, not the trade server.
    const bool proxyFailed = linkProxied && !tunnelOpened_;
    if (proxyFailed) {
        proxyFailing_ = true;
        proxyFailureText_ = proxytext::kFailed;
    }
    m_bconokflag = false;
    heldRelogin.reset();
    forgetAnswer();
    platform::LivenessToken::Watch token = alive.watch();
    forgetGivenUp(givenUp.size());
    if (!token.alive()) return;
    if (tradeLoginFlag && !breloginflag) {
        btipreloginflag = false;
        scheduleReconnect();
        return;
    }
    // No reconnection will carry them: what waited on the link ends now, not at its
    // time-out, and says whether the link was never made or went.
    if (brecvingflag) ++ntimeoutnum;
    failAll(failure("T", "-100",
                    proxyFailed        ? proxytext::kFailed
                        : wasConnected ? kLostText
                                       : kConnectFailedText,
                    true));
}

}  // namespace etrade
