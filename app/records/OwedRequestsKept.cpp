#include "records/OwedRequestsKept.h"

#include "records/localCache.h"

#include "foundation/Bytes.h"
#include "foundation/FileIO.h"
#include "foundation/Log.h"
#include "foundation/TextCodec.h"

#include <algorithm>
#include <tuple>
#include <vector>
#include <cstdint>
#include <system_error>

namespace etrade {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOwedMagic = "ETOWED";
// 1: requests only, their send times by the quote server's clock. 2: and the answered
// numbers. 3: and the connection each went on or was answered on, the monotonic clock, and
// the password changes in doubt. 4: and, after them, the requests written ahead
// (OwedRequest::fromUnclosedRun), laid out as the owed ones. 5: and, after all of that, the
// late refusals' words, by the place of the request they refused among those read. 6: and
// repayments among the requests (OwedRequest::Kind::Repayment), and, after the refusals, the
// password changes on the wire (PasswordChangeOut). 7: and what the request of each answered
// number asked (AnswerCame::asked), and after each request whether an answer accepted it or a
// lookup told its row (OwedRequest::answeredUnseen, toldByLookup). Each is written only when
// it has something to say, so a file without them stays readable by a program of the version
// before. The names of rows listed without a number read alike whichever build wrote them
// (rowNames in OwedRequest.cpp).
constexpr std::uint8_t kOwedFirstVersion = 1;
constexpr std::uint8_t kOwedAnsweredVersion = 2;
constexpr std::uint8_t kOwedLinkVersion = 3;
constexpr std::uint8_t kOwedAheadVersion = 4;
constexpr std::uint8_t kOwedRefusalsVersion = 5;
constexpr std::uint8_t kOwedChangesOutVersion = 6;
constexpr std::uint8_t kOwedAskedVersion = 7;
constexpr std::uint8_t kOwedVersion = kOwedAskedVersion;
constexpr const char* kOwedFileName = "owedrequests.dat";
constexpr std::int32_t kOwedDaySeconds = 24 * 3600;
constexpr std::int32_t kOwedLastDay = 99991231;

// A text longer than `most` bytes is cut at a character, marked so, to `most` bytes: the file
// never grows past what it is read back to (OwedRequestsKept::kMaxFileSize).
void putOwedText(platform::ByteWriter& out, const std::string& text,
                 std::size_t most = OwedRequestsKept::kMaxTextSize) {
    if (text.size() <= most) {
        out.u32le(static_cast<std::uint32_t>(text.size()));
        out.bytes(text);
        return;
    }
    constexpr std::string_view kCutMark = "…";
    const std::string_view kept(text.data(), platform::TextCodec::utf8BoundaryPrefix(text, most - kCutMark.size()));
    out.u32le(static_cast<std::uint32_t>(kept.size() + kCutMark.size()));
    out.bytes(kept);
    out.bytes(kCutMark);
}

// A length and that many bytes; a length past the end fails the reader.
std::string takeOwedText(platform::ByteReader& in) {
    const std::uint32_t size = in.u32le();
    const auto bytes = in.take(size);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

using AnsweredEntry = std::pair<const AnsweredNumbers::Numbers::value_type*, std::uint8_t>;

// The newest kMaxAnswered of both kinds, by when their answers came: the older a number, the
// less it is still listed. Those of an unknown time are the oldest.
std::vector<AnsweredEntry> answeredKept(const AnsweredNumbers& answered) {
    std::vector<AnsweredEntry> entries;
    entries.reserve(answered.contracts.size() + answered.serials.size());
    for (const auto& entry : answered.contracts) entries.emplace_back(&entry, 0);
    for (const auto& entry : answered.serials) entries.emplace_back(&entry, 1);
    if (entries.size() > OwedRequestsKept::kMaxAnswered) {
        const auto newer = [](const AnsweredEntry& a, const AnsweredEntry& b) {
            const LocalTime& x = a.first->second;
            const LocalTime& y = b.first->second;
            return std::tie(x.day, x.at) > std::tie(y.day, y.at);
        };
        std::stable_sort(entries.begin(), entries.end(), newer);
        entries.resize(OwedRequestsKept::kMaxAnswered);
    }
    return entries;
}

void putAnswered(platform::ByteWriter& out, const std::vector<AnsweredEntry>& entries, std::uint8_t version) {
    out.u32le(static_cast<std::uint32_t>(entries.size()));
    for (const auto& [entry, kind] : entries) {
        const auto& [key, came] = *entry;
        out.u8(kind);
        putOwedText(out, key.first);
        putOwedText(out, key.second);
        out.u32le(static_cast<std::uint32_t>(came.day));
        out.u32le(static_cast<std::uint32_t>(came.at));
        putOwedText(out, came.link);
        out.u64le(static_cast<std::uint64_t>(came.steady));
        if (version >= kOwedAskedVersion) putOwedText(out, came.asked);
    }
}

// The answered numbers after the requests, of the file's `version`; false when they do not read.
bool takeAnswered(platform::ByteReader& in, std::uint8_t version, AnsweredNumbers& answered) {
    const std::uint32_t count = in.u32le();
    if (!in.ok() || count > OwedRequestsKept::kMaxAnswered) return false;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const std::uint8_t kind = in.u8();
        std::string account = takeOwedText(in);
        std::string number = takeOwedText(in);
        AnswerCame came;
        came.day = in.i32le();
        came.at = in.i32le();
        if (version >= kOwedLinkVersion) {
            came.link = takeOwedText(in);
            came.steady = in.i64le();
        }
        if (version >= kOwedAskedVersion) came.asked = takeOwedText(in);
        if (kind > 1 || number.empty() || came.day < 0 || came.day > kOwedLastDay || came.at < -1 ||
            came.at >= kOwedDaySeconds || came.steady < -1)
            return false;
        (kind == 0 ? answered.contracts : answered.serials)[{std::move(account), std::move(number)}] = std::move(came);
    }
    return in.ok();
}

using KeptRequests = std::vector<const OwedRequest*>;

// The requests of `owed` written ahead (`ahead`) or the others: the newest kMaxKept of them,
// a file that says more would not read back at all.
KeptRequests requestsKept(const std::vector<OwedRequest>& owed, bool ahead) {
    KeptRequests listed;
    for (const OwedRequest& o : owed)
        if (o.fromUnclosedRun == ahead) listed.push_back(&o);
    if (listed.size() > OwedRequestsKept::kMaxKept)
        listed.erase(listed.begin(), listed.end() - static_cast<std::ptrdiff_t>(OwedRequestsKept::kMaxKept));
    return listed;
}

void putRequests(platform::ByteWriter& out, const KeptRequests& listed, std::uint8_t version) {
    out.u32le(static_cast<std::uint32_t>(listed.size()));
    for (const OwedRequest* request : listed) {
        const OwedRequest& o = *request;
        out.u8(static_cast<std::uint8_t>(o.kind));
        out.u32le(static_cast<std::uint32_t>(o.side));
        out.u32le(static_cast<std::uint32_t>(o.direction));
        for (const std::string* text :
             {&o.account, &o.what, &o.code, &o.price, &o.quantity, &o.contract, &o.bank, &o.amount})
            putOwedText(out, *text);
        out.u32le(static_cast<std::uint32_t>(o.sentAt));
        out.u32le(static_cast<std::uint32_t>(o.sentDay));
        putOwedText(out, o.link);
        out.u64le(static_cast<std::uint64_t>(o.sentSteady));
        if (version >= kOwedAskedVersion) out.u8((o.answeredUnseen ? 1 : 0) | (o.toldByLookup ? 2 : 0));
    }
}

// A list of requests of the file's `version`, appended to `owed`, those written ahead marked
// so; false when it does not read.
bool takeRequests(platform::ByteReader& in, std::uint8_t version, bool ahead, std::vector<OwedRequest>& owed) {
    const std::uint32_t count = in.u32le();
    if (!in.ok() || count > OwedRequestsKept::kMaxKept) return false;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        OwedRequest o;
        const std::uint8_t kind = in.u8();
        const OwedRequest::Kind last =
            version >= kOwedChangesOutVersion ? OwedRequest::Kind::Repayment : OwedRequest::Kind::FundCancel;
        if (kind > static_cast<std::uint8_t>(last)) return false;
        o.kind = static_cast<OwedRequest::Kind>(kind);
        o.side = in.i32le();
        o.direction = in.i32le();
        if (o.side < -1 || o.side > 1 || o.direction < -1 || o.direction > 1) return false;
        for (std::string* text : {&o.account, &o.what, &o.code, &o.price, &o.quantity, &o.contract, &o.bank, &o.amount})
            *text = takeOwedText(in);
        o.sentAt = in.i32le();
        o.sentDay = in.i32le();
        if (version >= kOwedLinkVersion) {
            o.link = takeOwedText(in);
            o.sentSteady = in.i64le();
        }
        if (version >= kOwedAskedVersion) {
            const std::uint8_t known = in.u8();
            if (known > 3) return false;
            o.answeredUnseen = (known & 1) != 0;
            o.toldByLookup = (known & 2) != 0;
        }
        if (o.sentAt < -1 || o.sentAt >= kOwedDaySeconds || o.sentDay < 0 || o.sentDay > kOwedLastDay ||
            o.sentSteady < -1)
            return false;
        if (version == kOwedFirstVersion) o.sentAt = -1;
        o.fromUnclosedRun = ahead;
        owed.push_back(std::move(o));
    }
    return in.ok();
}

void putDoubts(platform::ByteWriter& out, const std::vector<PasswordInDoubt>& doubts) {
    // The newest: a change given up later is appended.
    const std::size_t from =
        doubts.size() > OwedRequestsKept::kMaxDoubts ? doubts.size() - OwedRequestsKept::kMaxDoubts : 0;
    out.u32le(static_cast<std::uint32_t>(doubts.size() - from));
    for (std::size_t i = from; i < doubts.size(); ++i) {
        out.u8(static_cast<std::uint8_t>(doubts[i].kind));
        putOwedText(out, doubts[i].account);
    }
}

bool takeDoubts(platform::ByteReader& in, std::vector<PasswordInDoubt>& doubts) {
    const std::uint32_t count = in.u32le();
    if (!in.ok() || count > OwedRequestsKept::kMaxDoubts) return false;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const std::uint8_t kind = in.u8();
        std::string account = takeOwedText(in);
        if (kind > static_cast<std::uint8_t>(PasswordInDoubt::Kind::Fund) || account.empty()) return false;
        doubts.push_back({std::move(account), static_cast<PasswordInDoubt::Kind>(kind)});
    }
    return in.ok();
}

// The refusals of the requests written, in the order written, each by its place among them.
void putRefusals(platform::ByteWriter& out, const KeptRequests& written) {
    std::uint32_t count = 0;
    for (const OwedRequest* o : written) count += o->refusal ? 1 : 0;
    out.u32le(count);
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!written[i]->refusal) continue;
        out.u32le(static_cast<std::uint32_t>(i));
        putOwedText(out, *written[i]->refusal, OwedRequestsKept::kMaxWordsSize);
    }
}

// Each names a request read, once; false otherwise.
bool takeRefusals(platform::ByteReader& in, std::vector<OwedRequest>& owed) {
    const std::uint32_t count = in.u32le();
    if (!in.ok() || count > owed.size()) return false;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const std::uint32_t at = in.u32le();
        std::string words = takeOwedText(in);
        if (!in.ok() || at >= owed.size() || owed[at].refusal) return false;
        owed[at].refusal = std::move(words);
    }
    return in.ok();
}

// The newest, as the password changes in doubt.
void putChangesOut(platform::ByteWriter& out, const std::vector<PasswordChangeOut>& changes) {
    const std::size_t from =
        changes.size() > OwedRequestsKept::kMaxDoubts ? changes.size() - OwedRequestsKept::kMaxDoubts : 0;
    out.u32le(static_cast<std::uint32_t>(changes.size() - from));
    for (std::size_t i = from; i < changes.size(); ++i) {
        out.u8(static_cast<std::uint8_t>(changes[i].change.kind));
        putOwedText(out, changes[i].change.account);
        out.u32le(static_cast<std::uint32_t>(changes[i].sentDay));
        out.u32le(static_cast<std::uint32_t>(changes[i].sentAt));
    }
}

bool takeChangesOut(platform::ByteReader& in, std::vector<PasswordChangeOut>& changes) {
    const std::uint32_t count = in.u32le();
    if (!in.ok() || count > OwedRequestsKept::kMaxDoubts) return false;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        PasswordChangeOut change;
        const std::uint8_t kind = in.u8();
        change.change.account = takeOwedText(in);
        change.sentDay = in.i32le();
        change.sentAt = in.i32le();
        if (kind > static_cast<std::uint8_t>(PasswordInDoubt::Kind::Fund) || change.change.account.empty() ||
            change.sentDay < 0 || change.sentDay > kOwedLastDay || change.sentAt < -1 ||
            change.sentAt >= kOwedDaySeconds)
            return false;
        change.change.kind = static_cast<PasswordInDoubt::Kind>(kind);
        changes.push_back(std::move(change));
    }
    return in.ok();
}

// The most a file this program writes can hold, each text at its most: never more than it
// reads back.
constexpr std::size_t owedFileMost() {
    constexpr std::size_t text = 4 + OwedRequestsKept::kMaxTextSize;
    constexpr std::size_t request = 1 + 4 + 4 + 8 * text + 4 + 4 + text + 8 + 1;
    constexpr std::size_t answered = 1 + 2 * text + 4 + 4 + text + 8 + text;
    constexpr std::size_t doubt = 1 + text;
    constexpr std::size_t changeOut = 1 + text + 4 + 4;
    constexpr std::size_t refusal = 4 + 4 + OwedRequestsKept::kMaxWordsSize;
    return kOwedMagic.size() + 1 + 2 * (4 + OwedRequestsKept::kMaxKept * request) + 4 +
        OwedRequestsKept::kMaxAnswered * answered + 4 + OwedRequestsKept::kMaxDoubts * doubt + 4 +
        2 * OwedRequestsKept::kMaxKept * refusal + 4 + OwedRequestsKept::kMaxDoubts * changeOut;
}
static_assert(owedFileMost() <= OwedRequestsKept::kMaxFileSize);

}  // namespace

fs::path OwedRequestsKept::pathFor(const std::string& shortName) {
    if (shortName.empty() || shortName.find('/') != std::string::npos || shortName == "." || shortName == "..")
        return {};
    return localCache::accountFolder(shortName) / kOwedFileName;
}

platform::Bytes OwedRequestsKept::encode(const std::vector<OwedRequest>& owed, const AnsweredNumbers& answered,
                                         const std::vector<PasswordInDoubt>& doubts,
                                         const std::vector<PasswordChangeOut>& changesOut) {
    platform::Bytes bytes;
    platform::ByteWriter out(bytes);
    out.bytes(kOwedMagic);
    const KeptRequests owedKept = requestsKept(owed, false);
    const KeptRequests aheadKept = requestsKept(owed, true);
    KeptRequests written = owedKept;
    written.insert(written.end(), aheadKept.begin(), aheadKept.end());
    const bool refusals = std::any_of(written.begin(), written.end(), [](const OwedRequest* o) { return o->refusal; });
    const bool repayments = std::any_of(written.begin(), written.end(),
                                        [](const OwedRequest* o) { return o->kind == OwedRequest::Kind::Repayment; });
    const std::vector<AnsweredEntry> answeredWritten = answeredKept(answered);
    const bool asked = std::any_of(written.begin(), written.end(),
                                   [](const OwedRequest* o) { return o->answeredUnseen || o->toldByLookup; }) ||
        std::any_of(answeredWritten.begin(), answeredWritten.end(),
                    [](const AnsweredEntry& entry) { return !entry.first->second.asked.empty(); });
    const std::uint8_t version = asked      ? kOwedAskedVersion
        : repayments || !changesOut.empty() ? kOwedChangesOutVersion
        : refusals                          ? kOwedRefusalsVersion
        : !aheadKept.empty()                ? kOwedAheadVersion
                                            : kOwedLinkVersion;
    out.u8(version);
    putRequests(out, owedKept, version);
    putAnswered(out, answeredWritten, version);
    putDoubts(out, doubts);
    if (version >= kOwedAheadVersion) putRequests(out, aheadKept, version);
    if (version >= kOwedRefusalsVersion) putRefusals(out, written);
    if (version >= kOwedChangesOutVersion) putChangesOut(out, changesOut);
    return bytes;
}

std::optional<std::vector<OwedRequest>> OwedRequestsKept::decode(std::span<const std::uint8_t> bytes) {
    std::optional<Kept> kept = decodeKept(bytes);
    if (!kept) return std::nullopt;
    return std::move(kept->owed);
}

std::optional<OwedRequestsKept::Kept> OwedRequestsKept::decodeKept(std::span<const std::uint8_t> bytes) {
    platform::ByteReader in(bytes);
    const auto magic = in.take(kOwedMagic.size());
    if (!in.ok() || std::string_view(reinterpret_cast<const char*>(magic.data()), magic.size()) != kOwedMagic)
        return std::nullopt;
    const std::uint8_t version = in.u8();
    if (version < kOwedFirstVersion || version > kOwedVersion) return std::nullopt;
    Kept kept;
    if (!takeRequests(in, version, false, kept.owed)) return std::nullopt;
    if (version >= kOwedAnsweredVersion && !takeAnswered(in, version, kept.answered)) return std::nullopt;
    if (version >= kOwedLinkVersion && !takeDoubts(in, kept.doubts)) return std::nullopt;
    if (version >= kOwedAheadVersion) {
        // Never none in a file of that version: a file without them is written as of the one
        // before. A file with refusals may have none.
        const std::size_t before = kept.owed.size();
        if (!takeRequests(in, version, true, kept.owed)) return std::nullopt;
        if (version == kOwedAheadVersion && kept.owed.size() == before) return std::nullopt;
    }
    if (version >= kOwedRefusalsVersion && !takeRefusals(in, kept.owed)) return std::nullopt;
    if (version >= kOwedChangesOutVersion && !takeChangesOut(in, kept.changesOut)) return std::nullopt;
    if (!in.ok() || !in.atEnd()) return std::nullopt;
    return kept;
}

bool OwedRequestsKept::save(const fs::path& path, const std::vector<OwedRequest>& owed, const AnsweredNumbers& answered,
                            const std::vector<PasswordInDoubt>& doubts) {
    std::error_code error;
    return save(path, owed, answered, doubts, {}, error);
}

bool OwedRequestsKept::save(const fs::path& path, const std::vector<OwedRequest>& owed, const AnsweredNumbers& answered,
                            const std::vector<PasswordInDoubt>& doubts,
                            const std::vector<PasswordChangeOut>& changesOut, std::error_code& error) {
    error.clear();
    if (path.empty()) return false;
    if (owed.empty() && answered.empty() && doubts.empty() && changesOut.empty()) {
        fs::remove(path, error);
        return !error;
    }
    localCache::makePrivateFolders(path.parent_path());
    if (platform::FileIO::writeAtomicallyWithMode(path, encode(owed, answered, doubts, changesOut), 0600, error))
        return true;
    platform::Log::warning("owed requests not kept: ", path.string(), ": ", error.message());
    return false;
}

OwedRequestsKept::Read OwedRequestsKept::read(const fs::path& path) {
    if (path.empty()) return {};
    std::error_code error;
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return {};
    const auto bytes = platform::FileIO::readFile(path, kMaxFileSize, error);
    // The file may be whole: what it holds is still owed, so it is neither set aside nor
    // written over, and the trader is told.
    if (!bytes && error && error != std::errc::file_too_large && error != std::errc::no_such_file_or_directory) {
        platform::Log::warning("owed requests not read: ", path.string(), ": ", error.message(),
                               "; the file left as it is");
        Read read;
        read.unreadable = error;
        return read;
    }
    std::optional<Kept> kept;
    if (bytes) kept = decodeKept(*bytes);
    if (kept) {
        Read read;
        read.kept = std::move(*kept);
        return read;
    }
    // Kept for whoever looks into it, out of the way of the next save.
    platform::Log::warning("owed requests not read: ", path.string(), " is damaged");
    Read read;
    const std::optional<fs::path> aside = platform::FileIO::setAside(path, error);
    read.damaged = aside.value_or(path);
    read.setAside = aside.has_value();
    return read;
}

std::vector<OwedRequest> OwedRequestsKept::load(const fs::path& path) { return read(path).kept.owed; }

std::string OwedRequestsKept::named(const OwedRequest& owed) {
    switch (owed.kind) {
    case OwedRequest::Kind::Cancel:
    case OwedRequest::Kind::FundCancel: return "撤销的委托:" + owed.what;
    case OwedRequest::Kind::Transfer: return "转账:" + owed.what;
    case OwedRequest::Kind::Repayment: return "还款:" + owed.what;
    default: return "委托:" + owed.what;
    }
}

std::string OwedRequestsKept::doubtNamed(PasswordInDoubt::Kind kind) {
    return kind == PasswordInDoubt::Kind::Fund ? "资金密码" : "交易密码";
}

bool OwedRequestsKept::namesPasswordChange(const std::string& name) {
    return name == "修改" + doubtNamed(PasswordInDoubt::Kind::Trade) ||
        name == "修改" + doubtNamed(PasswordInDoubt::Kind::Fund);
}

std::string OwedRequestsKept::doubtCandidates(PasswordInDoubt::Kind kind, std::size_t changes) {
    const std::string name = doubtNamed(kind);
    if (changes <= 1) return "原" + name + "和新" + name;
    return "原" + name + "和先后" + std::to_string(changes) + "次修改设置的新" + name + "共" +
        std::to_string(changes + 1) + "个密码";
}

std::string OwedRequestsKept::doubtTryOrder(PasswordInDoubt::Kind kind, std::size_t changes) {
    const std::string name = doubtNamed(kind);
    if (changes <= 1) return "请先用新" + name + ",如提示密码错误再用原" + name;
    return "请先用最后设置的新" + name + ",如提示密码错误再依次用之前各次设置的新" + name + "和原" + name;
}

bool OwedRequestsKept::answeredUnshown(const OwedRequest& owed) {
    // A file of a build before says so by the number alone.
    return !owed.refusal && !owed.toldByLookup &&
        (owed.answeredUnseen || (owed.numberedByAnswer() && !owed.contract.empty()));
}

bool OwedRequestsKept::toldUnshown(const OwedRequest& owed) { return !owed.refusal && owed.toldByLookup; }

std::string OwedRequestsKept::quitQuestion(const std::vector<OwedRequest>& owed, const std::string& account,
                                           const std::vector<std::string>& out,
                                           const std::vector<PasswordInDoubt>& doubts,
                                           const std::vector<OwedRequest>& untold) {
    std::string question = "你确定要退出交易系统吗？";
    // A password change out is named below, with the passwords it leaves.
    std::string waited;
    for (const std::string& name : out)
        if (!namesPasswordChange(name)) waited += "\r" + name;
    if (!waited.empty())
        question +=
            "\r\r以下请求已发出,尚未收到结果,退出后将不再等待其应答,其结果将在该账户下次登录后向券商查询:" + waited;
    // One refused late has its outcome known: the next login tells the broker's words, never asks.
    std::string note;
    std::string answered;
    std::string told;
    std::string refused;
    for (const OwedRequest& o : owed)
        if (o.account == account)
            (o.refusal ? refused : answeredUnshown(o) ? answered : toldUnshown(o) ? told : note) += "\r" + named(o);
    for (const OwedRequest& o : untold)
        if (o.account == account) (o.refusal ? refused : answered) += "\r" + named(o);
    if (!note.empty()) question += "\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:" + note;
    if (!answered.empty()) question += "\r\r以下请求已收到应答,尚未显示,其结果将在该账户下次登录后告知:" + answered;
    if (!told.empty()) question += "\r\r以下请求已查得结果,尚未显示,其结果将在该账户下次登录后告知:" + told;
    if (!refused.empty()) question += "\r\r以下请求已被拒绝,其原因将在该账户下次登录后告知:" + refused;
    for (const PasswordInDoubt::Kind kind : {PasswordInDoubt::Kind::Trade, PasswordInDoubt::Kind::Fund}) {
        const std::string name = doubtNamed(kind);
        const bool changeOut = std::find(out.begin(), out.end(), "修改" + name) != out.end();
        // A change out is one of them, whether given up already or still on the wire.
        const auto changes = std::max<std::size_t>(
            static_cast<std::size_t>(std::count(doubts.begin(), doubts.end(), PasswordInDoubt{account, kind})),
            changeOut ? 1 : 0);
        if (changes == 0) continue;
        question += "\r\r";
        if (changeOut)
            question += "修改" + name + "的请求已发出,尚未收到结果,退出后将不再等待其应答," +
                (changes > 1 ? "连同此前结果未知的修改," : std::string()) + doubtCandidates(kind, changes) +
                "都可能有效,";
        else
            question += name +
                (changes > 1 ? "的" + std::to_string(changes) + "次修改结果均未知(修改请求发出后均未收到应答)," +
                         doubtCandidates(kind, changes) + "都可能有效,"
                             : std::string("修改结果未知(修改请求发出后未收到应答),"));
        question += kind == PasswordInDoubt::Kind::Trade ? "下次登录" : "使用时";
        question += doubtTryOrder(kind, changes);
        question += "。";
    }
    return question;
}

}  // namespace etrade
