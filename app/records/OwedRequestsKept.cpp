#include "records/OwedRequestsKept.h"

#include "records/localCache.h"

#include "foundation/Bytes.h"
#include "foundation/FileIO.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace etrade {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOwedMagic = "ETOWED";
// 1: requests only, their send times by the quote server's clock.
constexpr std::uint8_t kOwedFirstVersion = 1;
constexpr std::uint8_t kOwedVersion = 2;
constexpr std::size_t kOwedFileMax = 4u << 20;
constexpr const char* kOwedFileName = "owedrequests.dat";
constexpr std::int32_t kOwedDaySeconds = 24 * 3600;
constexpr std::int32_t kOwedLastDay = 99991231;

void putOwedText(platform::ByteWriter& out, const std::string& text) {
    out.u32le(static_cast<std::uint32_t>(text.size()));
    out.bytes(text);
}

// A length and that many bytes; a length past the end fails the reader.
std::string takeOwedText(platform::ByteReader& in) {
    const std::uint32_t size = in.u32le();
    const auto bytes = in.take(size);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void putAnswered(platform::ByteWriter& out, std::uint8_t kind, const AnsweredNumbers::Numbers& numbers,
                 std::size_t& room) {
    for (const auto& [key, came] : numbers) {
        if (room == 0) return;
        --room;
        out.u8(kind);
        putOwedText(out, key.first);
        putOwedText(out, key.second);
        out.u32le(static_cast<std::uint32_t>(came.day));
        out.u32le(static_cast<std::uint32_t>(came.at));
    }
}

std::size_t answeredCount(const AnsweredNumbers& answered) {
    return std::min(answered.contracts.size() + answered.serials.size(), OwedRequestsKept::kMaxAnswered);
}

// The answered numbers after the requests; false when they do not read.
bool takeAnswered(platform::ByteReader& in, AnsweredNumbers& answered) {
    const std::uint32_t count = in.u32le();
    if (!in.ok() || count > OwedRequestsKept::kMaxAnswered) return false;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const std::uint8_t kind = in.u8();
        std::string account = takeOwedText(in);
        std::string number = takeOwedText(in);
        LocalTime came;
        came.day = in.i32le();
        came.at = in.i32le();
        if (kind > 1 || number.empty() || came.day < 0 || came.day > kOwedLastDay || came.at < -1 ||
            came.at >= kOwedDaySeconds)
            return false;
        (kind == 0 ? answered.contracts : answered.serials)[{std::move(account), std::move(number)}] = came;
    }
    return in.ok();
}

}  // namespace

fs::path OwedRequestsKept::pathFor(const std::string& shortName) {
    if (shortName.empty() || shortName.find('/') != std::string::npos || shortName == "." || shortName == "..")
        return {};
    return localCache::accountFolder(shortName) / kOwedFileName;
}

platform::Bytes OwedRequestsKept::encode(const std::vector<OwedRequest>& owed, const AnsweredNumbers& answered) {
    platform::Bytes bytes;
    platform::ByteWriter out(bytes);
    out.bytes(kOwedMagic);
    out.u8(kOwedVersion);
    // The newest kMaxKept: a file that says more would not read back at all.
    const std::size_t from = owed.size() > kMaxKept ? owed.size() - kMaxKept : 0;
    out.u32le(static_cast<std::uint32_t>(owed.size() - from));
    for (auto o_it = owed.begin() + static_cast<std::ptrdiff_t>(from); o_it != owed.end(); ++o_it) {
        const OwedRequest& o = *o_it;
        out.u8(static_cast<std::uint8_t>(o.kind));
        out.u32le(static_cast<std::uint32_t>(o.side));
        out.u32le(static_cast<std::uint32_t>(o.direction));
        for (const std::string* text :
             {&o.account, &o.what, &o.code, &o.price, &o.quantity, &o.contract, &o.bank, &o.amount})
            putOwedText(out, *text);
        out.u32le(static_cast<std::uint32_t>(o.sentAt));
        out.u32le(static_cast<std::uint32_t>(o.sentDay));
    }
    std::size_t room = answeredCount(answered);
    out.u32le(static_cast<std::uint32_t>(room));
    putAnswered(out, 0, answered.contracts, room);
    putAnswered(out, 1, answered.serials, room);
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
    if (version != kOwedVersion && version != kOwedFirstVersion) return std::nullopt;
    const std::uint32_t count = in.u32le();
    if (!in.ok() || count > kMaxKept) return std::nullopt;
    Kept kept;
    std::vector<OwedRequest>& owed = kept.owed;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        OwedRequest o;
        const std::uint8_t kind = in.u8();
        if (kind > static_cast<std::uint8_t>(OwedRequest::Kind::FundCancel)) return std::nullopt;
        o.kind = static_cast<OwedRequest::Kind>(kind);
        o.side = in.i32le();
        o.direction = in.i32le();
        if (o.side < -1 || o.side > 1 || o.direction < -1 || o.direction > 1) return std::nullopt;
        for (std::string* text : {&o.account, &o.what, &o.code, &o.price, &o.quantity, &o.contract, &o.bank, &o.amount})
            *text = takeOwedText(in);
        o.sentAt = in.i32le();
        o.sentDay = in.i32le();
        if (o.sentAt < -1 || o.sentAt >= kOwedDaySeconds || o.sentDay < 0 || o.sentDay > kOwedLastDay)
            return std::nullopt;
        if (version == kOwedFirstVersion) o.sentAt = -1;
        owed.push_back(std::move(o));
    }
    if (version == kOwedVersion && !takeAnswered(in, kept.answered)) return std::nullopt;
    if (!in.ok() || !in.atEnd()) return std::nullopt;
    return kept;
}

bool OwedRequestsKept::save(const fs::path& path, const std::vector<OwedRequest>& owed,
                            const AnsweredNumbers& answered) {
    if (path.empty()) return false;
    std::error_code error;
    if (owed.empty() && answered.empty()) {
        fs::remove(path, error);
        return !error;
    }
    localCache::makePrivateFolders(path.parent_path());
    if (platform::FileIO::writeAtomicallyWithMode(path, encode(owed, answered), 0600, error)) return true;
    platform::Log::warning("owed requests not kept: ", path.string(), ": ", error.message());
    return false;
}

OwedRequestsKept::Read OwedRequestsKept::read(const fs::path& path) {
    if (path.empty()) return {};
    std::error_code error;
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return {};
    const auto bytes = platform::FileIO::readFile(path, kOwedFileMax, error);
    // The file may be whole: what it holds is still owed, so it is neither set aside nor
    // written over, and the trader is told.
    if (!bytes && error && error != std::errc::file_too_large && error != std::errc::no_such_file_or_directory) {
        platform::Log::warning("owed requests not read: ", path.string(), ": ", error.message(),
                               "; the file left as it is");
        return {{}, error};
    }
    std::optional<Kept> kept;
    if (bytes) kept = decodeKept(*bytes);
    if (kept) return {std::move(*kept), {}};
    // Kept for whoever looks into it, out of the way of the next save.
    platform::Log::warning("owed requests not read: ", path.string(), " is damaged");
    platform::FileIO::setAside(path, error);
    return {};
}

std::vector<OwedRequest> OwedRequestsKept::load(const fs::path& path) { return read(path).kept.owed; }

std::string OwedRequestsKept::named(const OwedRequest& owed) {
    switch (owed.kind) {
    case OwedRequest::Kind::Cancel:
    case OwedRequest::Kind::FundCancel: return "撤销的委托:" + owed.what;
    case OwedRequest::Kind::Transfer: return "转账:" + owed.what;
    default: return "委托:" + owed.what;
    }
}

std::string OwedRequestsKept::quitQuestion(const std::vector<OwedRequest>& owed, const std::string& account,
                                           const std::vector<std::string>& out) {
    std::string question = "你确定要退出交易系统吗？";
    std::string waited;
    for (const std::string& name : out) waited += "\r" + name;
    if (!waited.empty()) question += "\r\r以下请求已发出,尚未收到结果,退出后将不再等待其应答:" + waited;
    std::string note;
    for (const OwedRequest& o : owed)
        if (o.account == account) note += "\r" + named(o);
    if (note.empty()) return question;
    return question + "\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:" + note;
}

}  // namespace etrade
