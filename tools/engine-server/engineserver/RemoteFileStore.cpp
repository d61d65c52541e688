/*
 * Keeps files in memory and answers the named file calls against them. answer picks a handler by
 * the request's name; a handler returns false for a body of the wrong size and otherwise fills the
 * reply, with failures told by its first byte. An upload runs through three calls tied together by
 * a handle: the head opens it, blocks collect under their numbers, and the end checks the MD5
 * before the file is stored.
 */
#include "engineserver/RemoteFileStore.h"

#include "clib/ClibMD5.h"
#include "foundation/Bytes.h"
#include "loopbackio/WireBytes.h"

#include <algorithm>
#include <cctype>

namespace engineserver {

namespace {

constexpr std::size_t kPathField = 256;

// The path field of a request: up to its first NUL, at most 256 bytes.
std::string pathAt(const std::string& body, std::size_t at) {
    // substr throws when the offset lies beyond the body, so callers check the body's size first.
    const std::string field = body.substr(at, kPathField);
    return field.substr(0, field.find('\0'));
}

std::string upperMD5(const std::string& content) {
    char hex[33];
    clibMD5ToHex(content.data(), static_cast<int>(content.size()), hex);
    std::string md5(hex, 32);
    // The upload end compares this text exactly, so an upload head must announce its MD5 in upper
    // case.
    for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return md5;
}

std::string text(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

void RemoteFileStore::put(const std::string& path, const std::string& content) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = content;
}

bool RemoteFileStore::has(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(path) != 0;
}

void RemoteFileStore::endAfterBlocks(int blocks) {
    std::lock_guard<std::mutex> lock(mutex_);
    endAfter_ = blocks;
}

void RemoteFileStore::announceMD5(const std::string& md5) {
    std::lock_guard<std::mutex> lock(mutex_);
    md5_ = md5;
}

void RemoteFileStore::refuseBlocks(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_ = count;
}

std::string RemoteFileStore::content(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = files_.find(path);
    return it != files_.end() ? it->second : std::string();
}

std::vector<std::size_t> RemoteFileStore::blockSizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blockSizes_;
}

bool RemoteFileStore::answer(const Request& request, Reply* reply) {
    const std::string name = request.option.substr(0, request.option.find('\0'));
    // Taken once for all the handlers below, which touch the shared maps without locking. They
    // must not call the public methods, since the mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == "QORDFS.Delete") return answerDelete(request.body, reply);
    if (name == "QORDFS.DownLoadEX") return answerDownload(request.body, true, reply);
    if (name == "QORDFS.DownLoad") return answerDownload(request.body, false, reply);
    if (name == "QORDFS.UpLoadHead") return answerUploadHead(request.body, reply);
    if (name == "QORDFS.UpLoadBody") return answerUploadBlock(request.body, reply);
    if (name == "QORDFS.UpLoadOver") return answerUploadEnd(request.body, reply);
    return false;
}

bool RemoteFileStore::answerDelete(const std::string& body, Reply* reply) {
    if (body.size() != 259) return false;
    // erase returns how many entries went, so deleting an unknown path answers 1 rather than 0.
    const bool removed = files_.erase(pathAt(body, 2)) != 0;
    *reply = Reply{};
    reply->body = std::string(1, removed ? '\0' : '\x01');
    return true;
}

bool RemoteFileStore::answerDownload(const std::string& body, bool resumable, Reply* reply) {
    // Both forms hold the path at offset 2 and run to 290 bytes; the resumable one adds 8,
    // beginning with the first block wanted.
    if (body.size() != (resumable ? 298u : 290u)) return false;
    std::uint32_t next = 0;
    if (resumable) next = platform::ByteReader(std::string_view(body).substr(290)).u32le();
    *reply = Reply{};
    const auto it = files_.find(pathAt(body, 2));
    platform::Bytes header;
    platform::ByteWriter writer(header);
    if (it == files_.end()) {
        writer.u8(2);
        // Pads the not-found header to the length of a found one: 1 + 32 + 8 + 2 is 43 bytes, and
        // the resumable form's two extra 16-bit fields make it 47.
        writer.fill(resumable ? 46 : 42);
        reply->parts.push_back(text(header));
        return true;
    }
    const std::string& content = it->second;
    // Rounds up, and gives an empty file one empty block. With 4096-byte blocks, 4096 bytes make
    // one block and 4097 make two.
    const std::size_t blocks = std::max<std::size_t>(1, (content.size() + blockSize_ - 1) / blockSize_);
    writer.u8(0);
    writer.bytes(md5_.empty() ? upperMD5(content) : md5_);
    writer.u64le(content.size());
    writer.u16le(static_cast<std::uint16_t>(blocks));
    if (resumable) {
        writer.u16le(blockSize_);
        writer.u16le(0);
    }
    reply->parts.push_back(text(header));
    // A start at or past the block count sends the header alone.
    for (std::size_t n = next; n < blocks; ++n) {
        // The header is already in parts, so a limit of 2 stops once parts holds three entries:
        // the header and two blocks. A limit of 0 leaves just the header.
        if (endAfter_ >= 0 && reply->parts.size() > static_cast<std::size_t>(endAfter_)) break;
        const std::string_view data =
            std::string_view(content).substr(std::min(content.size(), n * blockSize_), blockSize_);
        std::string block(8, '\0');
        block.reserve(8 + data.size());
        loopback::put32(block, 0, static_cast<std::uint32_t>(n));
        loopback::put32(block, 4, static_cast<std::uint32_t>(data.size()));
        block += data;
        reply->parts.push_back(std::move(block));
    }
    // Both test settings last for one download of an existing file; a not-found answer returns
    // earlier and leaves them in place.
    endAfter_ = -1;
    md5_.clear();
    return true;
}

bool RemoteFileStore::answerUploadHead(const std::string& body, Reply* reply) {
    if (body.size() != 337) return false;
    Upload upload;
    upload.path = pathAt(body, 3);
    // The path field covers bytes 3 to 258, so the MD5 text follows directly at 259.
    upload.md5 = body.substr(259, 32);
    const std::uint64_t handle = nextHandle_++;
    uploads_[handle] = upload;
    platform::Bytes answer;
    platform::ByteWriter writer(answer);
    writer.u8(0);
    writer.u64le(handle);
    writer.u32le(blockSize_);
    const std::string serverPath = "srv|" + upload.path;
    writer.bytes(serverPath);
    // The fixed fields take 13 bytes and the server path at most 260, so the subtraction cannot go
    // below zero.
    writer.fill(397 - answer.size());
    *reply = Reply{};
    reply->body = text(answer);
    return true;
}

bool RemoteFileStore::answerUploadBlock(const std::string& body, Reply* reply) {
    if (body.size() < 18) return false;
    platform::ByteReader reader(std::string_view(body).substr(2));
    const std::uint64_t handle = reader.u64le();
    const std::uint32_t number = reader.u32le();
    const std::uint32_t length = reader.u32le();
    *reply = Reply{};
    const auto it = uploads_.find(handle);
    // Recorded ahead of the checks so that refused blocks show up too.
    blockSizes_.push_back(length);
    // The 18 bytes are 2 leading ones, the handle (8), the block number (4) and the length (4). A
    // block turned down for a bad handle or length also uses up one pending refusal.
    if (it == uploads_.end() || length != body.size() - 18 || refuse_ > 0) {
        if (refuse_ > 0) --refuse_;
        reply->body = std::string(1, '\x01');
        return true;
    }
    // A block sent again replaces the earlier one, and the map's ordering by number lets blocks
    // arrive in any order.
    it->second.blocks[number] = body.substr(18);
    reply->body = std::string(1, '\0');
    return true;
}

bool RemoteFileStore::answerUploadEnd(const std::string& body, Reply* reply) {
    if (body.size() != 8) return false;
    platform::ByteReader reader(body);
    const auto it = uploads_.find(reader.u64le());
    *reply = Reply{};
    if (it == uploads_.end()) {
        reply->body = std::string(1, '\x02');
        return true;
    }
    // The file is put together in a buffer kept from upload to upload, and a whole one trades
    // buffers with the file stored under its path: a store taking the same large file again
    // and again asks the system for no new pages.
    std::size_t size = 0;
    for (const auto& block : it->second.blocks) size += block.second.size();
    assembled_.clear();
    assembled_.reserve(size);
    for (const auto& block : it->second.blocks) assembled_ += block.second;
    const bool whole = upperMD5(assembled_) == it->second.md5;
    if (whole) std::swap(files_[it->second.path], assembled_);
    // The upload is dropped even when the MD5 differs, so a retry needs a new head and a repeated
    // end gets result 2. This must come after the last use of the iterator.
    uploads_.erase(it);
    reply->body = std::string(1, whole ? '\0' : '\x04');
    return true;
}

}  // namespace engineserver
