#include "records/OwedRequestsKept.h"

#include "records/localCache.h"

#include "foundation/Bytes.h"
#include "foundation/FileIO.h"
#include "foundation/Log.h"

#include <cstdint>
#include <system_error>

namespace etrade {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOwedMagic = "ETOWED";
constexpr std::uint8_t kOwedVersion = 1;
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

}  // namespace

fs::path OwedRequestsKept::pathFor(const std::string& shortName) {
    if (shortName.empty() || shortName.find('/') != std::string::npos || shortName == "." || shortName == "..")
        return {};
    return localCache::accountFolder(shortName) / kOwedFileName;
}

platform::Bytes OwedRequestsKept::encode(const std::vector<OwedRequest>& owed) {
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
    return bytes;
}

std::optional<std::vector<OwedRequest>> OwedRequestsKept::decode(std::span<const std::uint8_t> bytes) {
    platform::ByteReader in(bytes);
    const auto magic = in.take(kOwedMagic.size());
    if (!in.ok() || std::string_view(reinterpret_cast<const char*>(magic.data()), magic.size()) != kOwedMagic)
        return std::nullopt;
    if (in.u8() != kOwedVersion) return std::nullopt;
    const std::uint32_t count = in.u32le();
    if (!in.ok() || count > kMaxKept) return std::nullopt;
    std::vector<OwedRequest> owed;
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
        owed.push_back(std::move(o));
    }
    if (!in.ok() || !in.atEnd()) return std::nullopt;
    return owed;
}

bool OwedRequestsKept::save(const fs::path& path, const std::vector<OwedRequest>& owed) {
    if (path.empty()) return false;
    std::error_code error;
    if (owed.empty()) {
        fs::remove(path, error);
        return !error;
    }
    localCache::makePrivateFolders(path.parent_path());
    if (platform::FileIO::writeAtomicallyWithMode(path, encode(owed), 0600, error)) return true;
    platform::Log::warning("owed requests not kept: ", path.string(), ": ", error.message());
    return false;
}

std::vector<OwedRequest> OwedRequestsKept::load(const fs::path& path) {
    if (path.empty()) return {};
    std::error_code error;
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return {};
    const auto bytes = platform::FileIO::readFile(path, kOwedFileMax, error);
    std::optional<std::vector<OwedRequest>> owed;
    if (bytes) owed = decode(*bytes);
    if (owed) return std::move(*owed);
    // Kept for whoever looks into it, out of the way of the next save.
    platform::Log::warning("owed requests not read: ", path.string(), " is damaged");
    platform::FileIO::setAside(path, error);
    return {};
}

std::string OwedRequestsKept::named(const OwedRequest& owed) {
    switch (owed.kind) {
    case OwedRequest::Kind::Cancel:
    case OwedRequest::Kind::FundCancel: return "撤销的委托:" + owed.what;
    case OwedRequest::Kind::Transfer: return "转账:" + owed.what;
    default: return "委托:" + owed.what;
    }
}

std::string OwedRequestsKept::quitQuestion(const std::vector<OwedRequest>& owed, const std::string& account) {
    std::string question = "你确定要退出交易系统吗？";
    std::string note;
    for (const OwedRequest& o : owed)
        if (o.account == account) note += "\r" + named(o);
    if (note.empty()) return question;
    return question + "\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:" + note;
}

}  // namespace etrade
