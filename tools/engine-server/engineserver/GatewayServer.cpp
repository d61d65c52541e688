/*
 * Plays the server end of an HTTP gateway whose messages carry a binary head, for a client that
 * balances, touches, shakes hands and then sends enciphered functions. For each connection, serve
 * loops: it reads a request, deciphers the payload where the path calls for it, names the command,
 * takes the scripted reply or else builds the normal one, records the request and writes the
 * answer. All connections share one current cipher key: a balance request sets it to the balance
 * key, and a successful handshake answer moves it to the session key. The scripts, keys and
 * records are guarded by one mutex.
 */
#include "engineserver/GatewayServer.h"

#include "engineserver/HttpLimits.h"
#include "loopbackio/WireBytes.h"
#include "clib/ClibTextCodec.h"
#include "crypto/TPKI.h"
#include "zediv/CTAFamily.h"
#include "zediv/Http5xhCodec.h"

#include <algorithm>
#include <cstring>

namespace engineserver {

namespace {

using qor::zediv::CTAFamily;
using qor::zediv::Http5xhCodec;

// Ciphered data is padded to a multiple of this many bytes.
constexpr std::size_t kBlock = 24;
// Output room of each text conversion below, and of the buffers that the key pair calls work on in
// place.
constexpr int kRoom = 4096;

// An empty result stands for failure as well as for empty output; the other three conversions do
// the same.
std::string base64(const std::uint8_t* data, int length) {
    std::string out(kRoom, '\0');
    const int n = clibBase64Encode(data, length, out.data(), kRoom);
    return n > 0 ? out.substr(0, static_cast<std::size_t>(n)) : std::string();
}

std::string unbase64(const std::string& text) {
    std::string out(kRoom, '\0');
    const int n = clibBase64Decode(text.c_str(), reinterpret_cast<LPBYTE>(out.data()), kRoom);
    return n > 0 ? out.substr(0, static_cast<std::size_t>(n)) : std::string();
}

std::string urlEncode(const std::string& text) {
    std::string out(kRoom, '\0');
    const int n = clibUrlEncode(text.c_str(), out.data(), kRoom);
    return n > 0 ? out.substr(0, static_cast<std::size_t>(n)) : std::string();
}

std::string urlDecode(const std::string& text) {
    std::string out(kRoom, '\0');
    const int n = clibUrlDecode(text.c_str(), out.data(), kRoom);
    return n > 0 ? out.substr(0, static_cast<std::size_t>(n)) : std::string();
}

// Cuts at the first zero byte, which drops the padding that deciphering leaves; text without a
// zero byte comes back whole.
std::string cString(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

GatewayServer::GatewayServer(unsigned pkiType, int keyBits)
    : pkiType_(pkiType), keyBits_(keyBits), public_(TPKI::kPublicBufferSize), private_(TPKI::kPrivateBufferSize),
      currentKey_(balanceKeyText_), listener_([this](int fd) { serve(fd); }) {
    // This goes first because it sets keySizeIndex_, which the key generation and publicKeyBytes
    // depend on.
    TPKI::NormalizeKeyBits(pkiType_, keyBits_, &keySizeIndex_);
    TPKI::GenerateKeyPair(public_.data(), private_.data(), pkiType_, keySizeIndex_, 0, 0);
}

void GatewayServer::script(const std::string& command, GatewayReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_[command] = std::move(reply);
}

void GatewayServer::setSessionKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes effect at the next handshake: shakeAnswer sends this text and serve then makes it the
    // current key. Until then traffic stays under the old key.
    sessionKeyText_ = key;
}

void GatewayServer::setBalanceKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Becomes the current key only when the next balance request arrives.
    balanceKeyText_ = key;
}

std::vector<GatewayRequest> GatewayServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string GatewayServer::publicKeyBytes() const {
    // public_ has the fixed maximum size, so only the part that this key type and size use is
    // returned.
    const int n = TPKI::KeyBufferSize(pkiType_, keySizeIndex_, 1);
    return std::string(reinterpret_cast<const char*>(public_.data()), static_cast<std::size_t>(n));
}

std::string GatewayServer::publicKeyText() const {
    const std::string key = publicKeyBytes();
    // Base64 can contain '+', '/' and '=', so it is URL-encoded to sit among the '&'-separated
    // fields of the touch answer.
    return urlEncode(base64(reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<int>(key.size())));
}

std::string GatewayServer::cipher(const std::string& key, const std::string& data, bool encipher) {
    std::string out = data;
    // Rounds up with zero bytes: 25 bytes become 48, 24 stay 24 and 0 stay 0. The padding is kept
    // in the result, so callers that want text pass it through cString.
    out.resize((out.size() + kBlock - 1) / kBlock * kBlock, '\0');
    CDesContext des(key.c_str(), 3);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    const int n = static_cast<int>(out.size());
    if (!(encipher ? des.Encrypt(p, n) : des.Decrypt(p, n))) return {};
    return out;
}

std::string GatewayServer::content(const GatewayRequest& request, const GatewayReply& reply) {
    std::string head(Http5xhCodec::kHeadSize, '\0');
    // markCiphered sets the cipher flag in the head while the text still goes out clear, so a
    // script can make the two disagree.
    Http5xhCodec::WriteAnswerHead(reinterpret_cast<BYTE*>(head.data()), reply.kind,
                                  reply.cipher || reply.markCiphered ? 1 : 0, request.requestId, reply.sessionId);
    // cipher takes no lock itself; the lock here covers the read of currentKey_. The caller must
    // not already hold mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    return head + (reply.cipher ? cipher(currentKey_, reply.text, true) : reply.text);
}

// The returned name is the key looked up in script_. Paths are tried first; other requests are
// named by their deciphered text, so request.clear must be filled before this call.
std::string GatewayServer::commandOf(const GatewayRequest& request) const {
    if (request.path.find("CMD=sslbalance") != std::string::npos) return "sslbalance";
    if (request.path.find("CMD=ssltouch") != std::string::npos) return "ssltouch";
    if (request.path.find("CMD=sslshake") != std::string::npos) return "sslshake";
    if (request.path == "/Trade.dll?FUNCTYPE=0&FUNCID=0") return "heartbeat";
    const std::string clear = cString(request.clear);
    const std::size_t at = clear.find("FUNCID=");
    if (at == std::string::npos) return "function";
    // For "FUNCID=301&A=1", at is 0 and '&' is at 10, so 10 - 0 - 7 = 3 characters give
    // "FUNCID=301". Without a later '&' the count is huge and substr stops at the end of the text.
    return "FUNCID=" + clear.substr(at + 7, clear.find('&', at) - at - 7);
}

// Opens the client's public key with the server's private key, then seals the session key text
// under that client key. Each failure gives an "E|-9|" text, which does not start with "I|0|Key="
// and so leaves the current key unchanged in serve.
std::string GatewayServer::shakeAnswer(GatewayRequest& request) {
    const std::string clear = cString(request.clear);
    if (clear.rfind("skey=", 0) != 0) return "E|-9|no skey";
    const std::string sealedBytes = unbase64(urlDecode(clear.substr(5)));
    if (sealedBytes.empty()) return "E|-9|bad skey";
    std::string sealed = sealedBytes;
    // Decryption overwrites its input, so the buffer is widened to the room passed along, while
    // the true sealed length goes in separately.
    sealed.resize(kRoom, '\0');
    const int n = TPKI::PrivateDecrypt(pkiType_, reinterpret_cast<std::uint8_t*>(sealed.data()),
                                       static_cast<int>(sealedBytes.size()), kRoom, private_.data());
    if (n <= 0) return "E|-9|bad skey";
    std::string clientKey = unbase64(sealed.substr(0, static_cast<std::size_t>(n)));
    // Filled with zeros to the full public key buffer size, since the decoded key may be shorter.
    clientKey.resize(TPKI::kPublicBufferSize, '\0');
    std::string key;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        key = sessionKeyText_;
    }
    std::string session = key;
    session.resize(kRoom, '\0');
    const int m =
        TPKI::PublicEncrypt(pkiType_, reinterpret_cast<std::uint8_t*>(session.data()), static_cast<int>(key.size()),
                            kRoom, reinterpret_cast<const std::uint8_t*>(clientKey.data()));
    if (m <= 0) return "E|-9|no key";
    return "I|0|Key=" + urlEncode(base64(reinterpret_cast<const std::uint8_t*>(session.data()), m));
}

GatewayReply GatewayServer::normalReply(const std::string& command, GatewayRequest& request) {
    GatewayReply reply;
    const char sep = static_cast<char>(request.separator);
    if (command == "sslbalance") {
        reply.text = std::string("I") + sep + "0" + sep + "now=5&max=200";
    } else if (command == "heartbeat") {
        reply.text = "I|0|ok";
    } else if (command == "ssltouch") {
        reply.text =
            "I|0|type=" + std::to_string(keyBits_) + "&spki=" + std::to_string(pkiType_) + "&pkey=" + publicKeyText();
    } else if (command == "sslshake") {
        reply.text = shakeAnswer(request);
    } else {
        reply.text = std::string("0") + sep + command;
        reply.cipher = true;
        // The session id in the answer is one above the request's, so a request with id 7 is
        // answered with 8.
        reply.sessionId = request.sessionId + 1;
    }
    return reply;
}

bool GatewayServer::readRequest(int fd, GatewayRequest* request) const {
    std::string buffer;
    if (!loopback::readUntil(fd, "\r\n\r\n", &buffer, http::kMaxHead)) return false;
    const std::size_t headEnd = buffer.find("\r\n\r\n") + 4;
    request->head = buffer.substr(0, headEnd);
    // Reading up to the blank line may already have brought in part of the body; only the
    // remainder is read below.
    std::string body = buffer.substr(headEnd);
    int nHead = 0;
    int nContent = 0;
    CTAFamily::ParseHttpHead(loopback::bytesOf(request->head), &nHead, &nContent);
    // A refused length makes serve return, which ends its loop for this connection without an
    // answer.
    if (nContent < 0 || static_cast<std::size_t>(nContent) > http::kMaxBody) return false;
    if (body.size() < static_cast<std::size_t>(nContent)) {
        std::string rest;
        if (!loopback::readExact(fd, static_cast<std::size_t>(nContent) - body.size(), &rest)) return false;
        body += rest;
    }
    body.resize(static_cast<std::size_t>(nContent));
    const std::size_t pathStart = request->head.find(' ');
    const std::size_t pathEnd = request->head.find(' ', pathStart + 1);
    // If the first space is missing, pathStart + 1 wraps to 0 and the second search fails too, so
    // the path stays empty.
    if (pathStart != std::string::npos && pathEnd != std::string::npos) {
        request->path = request->head.substr(pathStart + 1, pathEnd - pathStart - 1);
    }
    qor::zediv::Http5xhHead head;
    if (!Http5xhCodec::ReadHead(loopback::bytesOf(body), head)) return false;
    request->requestId = head.dwRequestId;
    request->sessionId = head.u64SessionId;
    request->separator = head.bSeparator;
    request->headBytes = body.substr(0, Http5xhCodec::kHeadSize);
    request->payload = body.substr(Http5xhCodec::kHeadSize);
    return true;
}

void GatewayServer::serve(int fd) {
    for (;;) {
        GatewayRequest request;
        if (!readRequest(fd, &request)) return;
        const bool keyed =
            request.path.find("CMD=sslshake") != std::string::npos || request.path.rfind("/Trade.dll?", 0) == 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The key must change before the reply is built, because a scripted balance reply may
            // itself be enciphered under it.
            if (request.path.find("CMD=sslbalance") != std::string::npos) currentKey_ = balanceKeyText_;
            // Only handshake and "/Trade.dll?" payloads are deciphered; for the rest, clear stays
            // empty and the path alone names the command.
            if (keyed && !request.payload.empty()) request.clear = cipher(currentKey_, request.payload, false);
        }
        const std::string command = commandOf(request);
        GatewayReply reply;
        bool scripted = false;
        {
            // The lock is released before normalReply and content run, since shakeAnswer and
            // content lock the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = script_.find(command);
            if (it != script_.end()) {
                reply = it->second;
                scripted = true;
            }
        }
        if (!scripted) reply = normalReply(command, request);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded ahead of the silent check, so unanswered requests appear in requests() too.
            requests_.push_back(request);
        }
        // The connection stays open and the next request is read.
        if (reply.silent) continue;
        // An error page is sent as plain text without the binary head.
        const std::string body = reply.errorPage ? reply.text : content(request, reply);
        // The switch comes after content has built the body, so an enciphered handshake reply
        // still uses the old key, and before the write, so the new key is in place once the client
        // sees the answer. A scripted reply with this prefix switches too, to sessionKeyText_
        // whatever key its text carries.
        if (command == "sslshake" && reply.text.rfind("I|0|Key=", 0) == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            currentKey_ = sessionKeyText_;
        }
        std::string answer = reply.errorPage ? "HTTP/1.1 500 Internal Server Error" : "HTTP/1.1 200 OK";
        answer += "\r\nContent-Length: ";
        answer += std::to_string(body.size());
        answer += "\r\n\r\n";
        answer += body;
        if (!loopback::writeAll(fd, answer)) return;
    }
}

}  // namespace engineserver
