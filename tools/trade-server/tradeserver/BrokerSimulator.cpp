/*
 * Plays the broker's side of a trade connection: one request index hands out the server's public
 * key, a second agrees a session key, and the rest are calls that log in or run under a session
 * id. The same routing stands in serve() and in answer(). A call's text is cut into pairs; login,
 * heartbeat and one form of the holder list are answered here, and the book gets the rest. mutex_
 * guards accounts, book, sessions and counters, while the key records are written by the
 * constructors alone and read without it. Setting the clock replaces the book, so it comes before
 * the other book settings and the accounts.
 */
#include "tradeserver/BrokerSimulator.h"

#include "tradeserver/TradeAnswers.h"

#include "tradewire/TradeHttpHead.h"
#include "tradewire/TradeKeyText.h"

#include "clib/ClibSecureRandom.h"
#include "clib/ClibTextCodec.h"
#include "crypto/RsaSmall.h"
#include "crypto/TPKI.h"

#include "foundation/FileIO.h"

#include <algorithm>
#include <stdexcept>

namespace tradeserver {

namespace {

constexpr unsigned kKeyType = 0;
// Room for one cipher input or result and for one decoded key record (260 bytes); both directions
// of the key exchange work in buffers of this size.
constexpr int kBuffer = 1024;
// A key file: this mark, then the public and the private key record as the handshake uses them.
constexpr std::string_view kKeyFileMark = "etrade loopback trade key 1\n";

// The first pair with the key wins. A missing key and an empty value both come back as an empty
// string, so callers can only test for empty.
std::string pairFieldOf(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view key) {
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return {};
}

std::string randomText(std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::vector<std::uint8_t> bytes(length);
    clibSecureRandom(bytes.data(), bytes.size());
    std::string out;
    // sizeof counts the closing null, hence the minus one: 57 characters, so byte 60 gives index
    // 3, 'D'. None of them is '&', '=' or '|', so the text can stand in a pair or a table cell as
    // it is.
    for (std::uint8_t b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
    return out;
}

// The failure travels as a normal answer packet under the key given, with default options. A
// refused relogin is signed "F" by its callers, other failures "1".
TradeReply failureMessage(const etrade::TradeRequest& request, const etrade::TradePacketKey& key, std::string_view sign,
                          std::string_view number, std::string_view text) {
    return TradeReply::send(TradeAnswers::answerFor(request, TradeAnswers::message(sign, number, text), {}, key));
}

// The client's public-key record out of the key reply "skey=<text>&": the text is the
// client's record, Base64-coded, enciphered under our public key, coded once more.
bool clientRecord(std::string_view skey, const std::array<std::uint8_t, 708>& privateRecord,
                  std::array<std::uint8_t, 260>& out) {
    auto sealed = etrade::TradeKeyText::decode(skey);
    // Checked before the copy below, so that at most 1023 bytes go into the buffer.
    if (!sealed || sealed->empty() || sealed->size() >= kBuffer) return false;
    std::vector<std::uint8_t> buffer(kBuffer + 1, 0);
    std::copy(sealed->begin(), sealed->end(), buffer.begin());
    const int n =
        TPKI::PrivateDecrypt(kKeyType, buffer.data(), static_cast<int>(sealed->size()), kBuffer, privateRecord.data());
    // The buffer has one byte more than kBuffer, and n stays below kBuffer, so there is room for
    // the null that ends the Base64 text for the decoder, which gets no length.
    if (n <= 0 || n >= kBuffer) return false;
    buffer[static_cast<std::size_t>(n)] = 0;
    std::vector<std::uint8_t> record(kBuffer, 0);
    const int m = clibBase64Decode(reinterpret_cast<const char*>(buffer.data()), record.data(), kBuffer);
    // Only a record of exactly 260 bytes passes; an error code or a short result fails the same
    // comparison.
    if (m != static_cast<int>(out.size())) return false;
    // The record is the client's word, so its bit size must lie in 16 to 1024 before shake()
    // enciphers with it.
    const std::uint32_t bits = RsaRecordBits(record.data());
    if (bits < 16 || bits > 1024) return false;
    std::copy_n(record.begin(), out.size(), out.begin());
    return true;
}

}  // namespace

// Numbers go on from the holders already there, but the turn of markets starts with Shanghai on
// each call: two more after an existing two are A100000002 and 0100000003.
void BrokerAccount::addNumberedHolders(std::size_t count) {
    constexpr std::size_t kFirstNumber = 100000000;
    const std::size_t from = holders.size();
    for (std::size_t i = 0; i < count; ++i) {
        const bool shanghai = i % 2 == 0;
        BrokerHolder h;
        h.gddm = (shanghai ? "A" : "0") + std::to_string(kFirstNumber + from + i);
        h.gdmc = name;
        h.wttype = shanghai ? 1 : 0;
        h.zjzh = fundAccount;
        h.xwdm = shanghai ? "00001" : "00002";
        holders.push_back(std::move(h));
    }
}

// This pair lives only as long as the object, so the fingerprint differs at each start. The
// generator reports success as 0.
BrokerSimulator::BrokerSimulator() {
    if (TPKI::GenerateKeyPairForBits(publicRecord_.data(), privateRecord_.data(), kKeyType, kKeyBits, 0) != 0)
        throw std::runtime_error("broker simulator: no key pair");
}

BrokerSimulator::BrokerSimulator(const std::filesystem::path& keyFile) {
    namespace fs = std::filesystem;
    // The file is the mark, the public and the private record with nothing between them: 28 + 260
    // + 708 = 996 bytes. Changing a record's size makes existing key files unreadable, so the mark
    // would have to change with it.
    const std::size_t size = kKeyFileMark.size() + publicRecord_.size() + privateRecord_.size();
    std::error_code error;
    if (fs::exists(keyFile, error)) {
        const auto bytes = platform::FileIO::readFile(keyFile, size, error);
        // A file of another length or without the mark is refused and left alone. Making a new
        // pair over it would change the fingerprint that sites have pinned.
        if (!bytes || bytes->size() != size || !std::equal(kKeyFileMark.begin(), kKeyFileMark.end(), bytes->begin()))
            throw std::runtime_error("broker simulator: " + keyFile.string() + " is no key file of this server");
        auto at = bytes->begin() + static_cast<std::ptrdiff_t>(kKeyFileMark.size());
        std::copy_n(at, publicRecord_.size(), publicRecord_.begin());
        std::copy_n(at + static_cast<std::ptrdiff_t>(publicRecord_.size()), privateRecord_.size(),
                    privateRecord_.begin());
        return;
    }
    if (TPKI::GenerateKeyPairForBits(publicRecord_.data(), privateRecord_.data(), kKeyType, kKeyBits, 0) != 0)
        throw std::runtime_error("broker simulator: no key pair");
    const fs::path folder = keyFile.parent_path();
    // Only a folder that is not there yet is made and narrowed to its owner; an existing one keeps
    // its permissions. A bare file name has an empty parent path and needs neither step.
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
    std::vector<std::uint8_t> bytes(kKeyFileMark.begin(), kKeyFileMark.end());
    bytes.insert(bytes.end(), publicRecord_.begin(), publicRecord_.end());
    bytes.insert(bytes.end(), privateRecord_.begin(), privateRecord_.end());
    const bool written = platform::FileIO::writeAtomicallyWithMode(keyFile, bytes, 0600, error);
    // This buffer held a copy of the private record. It is overwritten before the result is looked
    // at, so that the failing way passes here too.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (!written)
        throw std::runtime_error("broker simulator: cannot keep the key in " + keyFile.string() + ": " +
                                 error.message());
}

// Splits at '&' and then at the first '=': "FuncID=100&F120=a=b&x&" gives FuncID with "100" and
// F120 with "a=b". The piece "x" has no '=' and is dropped, as is an empty piece. Values are taken
// as they stand, without unescaping, and repeated keys are kept in order.
std::vector<std::pair<std::string, std::string>> BrokerSimulator::pairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('&', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(from, end - from);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos) out.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        // Without a closing '&' this steps past the end of the text, which ends the loop.
        from = end + 1;
    }
    return out;
}

// Puts a new book in place of the old one, so whatever was set or opened in that book before is
// gone, while accounts_ keeps its entries. That is why this call has to come first.
void BrokerSimulator::setClock(std::shared_ptr<const platform::SystemClock> clock) {
    std::lock_guard lock(mutex_);
    book_ = BrokerBook(std::move(clock));
}

void BrokerSimulator::followMarket(demomarket::MarketClock clock) {
    std::lock_guard lock(mutex_);
    book_.followMarket(std::move(clock));
}

void BrokerSimulator::tradeOn(std::int32_t tradeDate) {
    std::lock_guard lock(mutex_);
    book_.tradeOn(tradeDate);
}

void BrokerSimulator::numberTransfers(bool numbered) {
    std::lock_guard lock(mutex_);
    book_.numberTransfers(numbered);
}

void BrokerSimulator::keepBooks(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    book_.keepIn(file);
}

void BrokerSimulator::addAccount(BrokerAccount account) {
    std::lock_guard lock(mutex_);
    // The book opens the account before it is moved away; the other order would hand the book an
    // emptied one. If opening throws, accounts_ is unchanged.
    book_.open(account);
    accounts_.push_back(std::move(account));
}

// The handlers hold a bare pointer to this simulator, so it must outlive the servers it is
// installed on.
void BrokerSimulator::serve(TradeServer& server) {
    server.setHandler(etrade::TradeRequestFrame::kTouchIndex,
                      [this](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) { return touch(r, k); });
    server.setHandler(etrade::TradeRequestFrame::kShakeIndex,
                      [this](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) { return shake(r, k); });
    server.setDefaultHandler(
        [this](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) { return call(r, k); });
}

// Keep these cases in step with serve(): an index with a handler of its own there needs its case
// here, or it falls through to call().
TradeReply BrokerSimulator::answer(const etrade::TradeRequest& request, const etrade::TradePacketKey& key) {
    switch (request.reqIndex()) {
    case etrade::TradeRequestFrame::kTouchIndex: return touch(request, key);
    case etrade::TradeRequestFrame::kShakeIndex: return shake(request, key);
    default: return call(request, key);
    }
}

std::string BrokerSimulator::keyFingerprint() const { return etrade::TradeKeyText::fingerprint(publicRecord_); }

void BrokerSimulator::expireSessions() {
    std::lock_guard lock(mutex_);
    // Entries are marked and not erased: findSession() passes over them, while the token search in
    // login() ignores the mark and can still find them.
    for (Session& s : sessions_) s.expired = true;
}

// Counts expired sessions too, since they stay in the list until a relogin takes their place.
std::size_t BrokerSimulator::sessionCount() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

// Stays 0 until the first login succeeds; a relogin counts as a new session here.
std::uint64_t BrokerSimulator::lastSession() const {
    std::lock_guard lock(mutex_);
    return lastSession_;
}

// Counts only exchanges that got as far as an enciphered session key, not refused ones and not
// touch().
std::size_t BrokerSimulator::handshakes() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
}

TradeReply BrokerSimulator::touch(const etrade::TradeRequest& request, const etrade::TradePacketKey& key) {
    const auto text = etrade::TradeKeyText::encode(publicRecord_);
    if (!text) return failureMessage(request, key, "1", "-1", "密钥生成失败");
    // With 512 key bits the text is "type=512&pkey=<record>", in the pair form of the requests,
    // and message() wraps it as "I|0|...|".
    const std::string answer = "type=" + std::to_string(kKeyBits) + "&pkey=" + *text;
    return TradeReply::send(TradeAnswers::answerFor(request, TradeAnswers::message("I", "0", answer), {}, key));
}

// Takes the client's record out of "skey", makes a random 24-character session key and sends it
// back enciphered under that record. A bad record and a failed encryption give the client the same
// message.
TradeReply BrokerSimulator::shake(const etrade::TradeRequest& request, const etrade::TradePacketKey& key) {
    std::array<std::uint8_t, 260> client{};
    if (!clientRecord(pairFieldOf(pairs(request.text), "skey"), privateRecord_, client))
        return failureMessage(request, key, "1", "-1", "密钥交换失败");
    const std::string sessionKey = randomText(24);
    std::vector<std::uint8_t> buffer(kBuffer, 0);
    std::copy(sessionKey.begin(), sessionKey.end(), buffer.begin());
    // The cipher works in place: the key text goes in at the front of the buffer and the n bytes
    // of the result are read from there afterwards.
    const int n =
        TPKI::PublicEncrypt(kKeyType, buffer.data(), static_cast<int>(sessionKey.size()), kBuffer, client.data());
    const auto text =
        n > 0 ? etrade::TradeKeyText::encode(std::span(buffer).first(static_cast<std::size_t>(n))) : std::nullopt;
    if (!text) return failureMessage(request, key, "1", "-1", "密钥交换失败");
    {
        // The lock covers the counter alone, so the key arithmetic of one connection does not hold
        // up the others.
        std::lock_guard lock(mutex_);
        ++handshakes_;
    }
    // The answer still travels under the fixed key; the connection's next request uses the
    // session key.
    TradeReply reply =
        TradeReply::send(TradeAnswers::answerFor(request, TradeAnswers::message("I", "0", "Key=" + *text), {}, key));
    reply.switchKey(etrade::TradePacketKey::makeKeyFromString(sessionKey).bytes());
    return reply;
}

// The caller must hold mutex_ for as long as it uses the pointer, because adding an account may
// move the list. Of two accounts with the same name the first is found.
const BrokerAccount* BrokerSimulator::findAccount(std::string_view account) const {
    for (const BrokerAccount& a : accounts_)
        if (a.account == account) return &a;
    return nullptr;
}

// The same rule holds for this pointer: logins add and erase sessions, so call() copies the entry
// before it lets go of the lock.
const BrokerSimulator::Session* BrokerSimulator::findSession(std::uint64_t id) const {
    for (const Session& s : sessions_)
        if (s.id == id && !s.expired) return &s;
    return nullptr;
}

// Needs mutex_ held. Ids rise from 1001 and are not given out twice, even after a relogin erases
// an entry. The reference is good until the list changes again.
BrokerSimulator::Session& BrokerSimulator::newSession(const std::string& account) {
    lastSession_ = nextSession_++;
    sessions_.push_back({lastSession_, account, randomText(16), false});
    return sessions_.back();
}

TradeReply BrokerSimulator::call(const etrade::TradeRequest& request, const etrade::TradePacketKey& key) {
    const Fields fields = pairs(request.text);
    // Some lists name the function under an upper-case key.
    std::string function = pairFieldOf(fields, "FuncID");
    if (function.empty()) function = pairFieldOf(fields, "FUNCID");
    // Login is the one function that needs no session, so it comes before the session check. It
    // locks mutex_ itself, and the mutex is not recursive, so the lock must not be held here.
    if (function == std::to_string(kLoginFunction)) return login(fields, request, key);
    Session session;
    {
        std::lock_guard lock(mutex_);
        const Session* found = findSession(request.fields.sessionID);
        if (!found) return failureMessage(request, key, "1", "423", "SESSION无效");
        // Works on a copy from here on. A call that has passed this point is answered even if its
        // session expires meanwhile.
        session = *found;
    }
    AnswerOptions options;
    options.sessionID = session.id;
    // A request without a function leaves an empty string, which is not "0", so it does not pass
    // for a heartbeat.
    if (function == std::to_string(kHeartbeatFunction))
        return TradeReply::send(TradeAnswers::answerFor(request, TradeAnswers::message("0", "0", ""), options, key));
    // Only the holder list asked for with F110=0 is made from the account's own holders; with
    // another value, or none, the function goes to the book.
    if (function == std::to_string(kHolderFunction) && pairFieldOf(fields, "F110") == "0")
        return holders(session, request, key);
    std::optional<std::string> text;
    {
        std::lock_guard lock(mutex_);
        text =
            book_.answer(session.account, static_cast<std::int32_t>(etrade::TradeHttpHead::intValue(function)), fields);
    }
    if (text) return TradeReply::send(TradeAnswers::answerFor(request, *text, options, key));
    return failureMessage(request, key, "1", "-1", kNotOfferedText);
}

TradeReply BrokerSimulator::login(const Fields& fields, const etrade::TradeRequest& request,
                                  const etrade::TradePacketKey& key) {
    const bool relogin = pairFieldOf(fields, "F1214") == "1";
    const std::string typed = pairFieldOf(fields, "F120");
    // Held to the end, since account, password and session all point into guarded data.
    // newSession() and findAccount() rely on it.
    std::lock_guard lock(mutex_);
    const BrokerAccount* account = findAccount(typed);
    // The password that counts is the book's, not the one in the account record, because the book
    // carries out password changes. An unknown account and a wrong password get the same answer.
    const std::string* password = account ? book_.passwordOf(account->account) : nullptr;
    if (!account || !password || *password != pairFieldOf(fields, "F134"))
        return failureMessage(request, key, relogin ? "F" : "1", "-1", "账号或密码错误");
    // Accounts with an authentication password also need F1210, of which only its presence is
    // checked, and a matching F1211.
    if (!account->authPassword.empty() &&
        (pairFieldOf(fields, "F1210").empty() || pairFieldOf(fields, "F1211") != account->authPassword))
        return failureMessage(request, key, relogin ? "F" : "1", "-1", "认证口令错误");
    if (relogin) {
        const std::string token = pairFieldOf(fields, "F1248");
        // The token must belong to the account just checked, and the expired mark plays no part.
        // Erasing the old entry makes each token good for one relogin; the answer below carries
        // the next one.
        auto old = std::find_if(sessions_.begin(), sessions_.end(),
                                [&](const Session& s) { return s.account == typed && s.token == token; });
        if (token.empty() || old == sessions_.end())
            return failureMessage(request, key, "F", "-1", "会话已失效,请重新登录");
        sessions_.erase(old);
    }
    const Session& session = newSession(typed);
    const std::vector<TradeAnswers::Heading> headings = {
        {120, "资金账号"}, {122, "客户姓名"}, {121, "基金账号"}, {110, "委托方式"},   {220, "客户权限"},
        {221, "权限名称"}, {281, "信用账户"}, {443, "柜台标识"}, {411, "开放式基金"}, {500, "期货"},
        {580, "港股"},     {214, "最大可买"}, {125, "账号类别"}, {1212, "营业部"},    {1248, "重登录令牌"}};
    // The 15 cells follow the headings by position, so a heading added or moved needs the same
    // change here and in the rows below. Column 120 gives the fund account, which need not be the
    // name typed at login.
    std::vector<std::vector<std::string>> rows = {{account->fundAccount, account->name, "", account->orderChannel, "1",
                                                   "普通", std::to_string(account->credit), "0", "1", "0", "0", "1",
                                                   "8", account->branch, session.token}};
    // A further fund account fills the first cell only; the 14 empty ones keep the row as wide as
    // the headings.
    for (const std::string& more : account->moreFundAccounts)
        rows.push_back({more, "", "", "", "", "", "", "", "", "", "", "", "", "", ""});
    AnswerOptions options;
    options.sessionID = session.id;
    const auto total = static_cast<std::int32_t>(rows.size());
    return TradeReply::send(TradeAnswers::answerFor(request, TradeAnswers::table(total, headings, rows), options, key));
}

TradeReply BrokerSimulator::holders(const Session& session, const etrade::TradeRequest& request,
                                    const etrade::TradePacketKey& key) {
    std::vector<std::vector<std::string>> rows;
    {
        // The rows are copied under the lock, and the packet is built from them after it is
        // released. An account that is not found gives a table with no rows, not a failure.
        std::lock_guard lock(mutex_);
        if (const BrokerAccount* account = findAccount(session.account))
            for (const BrokerHolder& h : account->holders)
                rows.push_back(
                    {h.gddm, h.gdmc, std::to_string(h.wttype), h.zjzh, h.xwdm, std::to_string(h.specTrade), h.memo});
    }
    AnswerOptions options;
    options.sessionID = session.id;
    const auto total = static_cast<std::int32_t>(rows.size());
    return TradeReply::send(TradeAnswers::answerFor(request,
                                                    TradeAnswers::table(total,
                                                                        {{123, "股东代码"},
                                                                         {124, "股东姓名"},
                                                                         {125, "账号类别"},
                                                                         {121, "资金账号"},
                                                                         {173, "席位代码"},
                                                                         {116, "特殊交易"},
                                                                         {1217, "备注"}},
                                                                        rows),
                                                    options, key));
}

}  // namespace tradeserver
