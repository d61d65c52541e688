#include "net/WebPageAnswer.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A chunk-size line longer than this is no chunk-size line.
constexpr std::size_t kMaxChunkLine = 1024;

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Decimal digits only, at most `limit`; nothing otherwise.
std::optional<std::size_t> decimal(std::string_view s, std::size_t limit) {
    if (s.empty()) return std::nullopt;
    std::size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::size_t>(c - '0');
        if (v > limit) return std::nullopt;
    }
    return v;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::size_t> hexSize(std::string_view s, std::size_t limit) {
    if (const std::size_t ext = s.find(';'); ext != std::string_view::npos) s = s.substr(0, ext);
    s = trimmed(s);
    if (s.empty()) return std::nullopt;
    std::size_t v = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<std::size_t>(d);
        if (v > limit) return std::nullopt;
    }
    return v;
}

}  // namespace

WebPageAnswer::Status WebPageAnswer::feed(std::string_view bytes) {
    if (status_ != Status::Incomplete) return status_;
    buffer_.append(bytes);
    return examine();
}

WebPageAnswer::Status WebPageAnswer::finish() {
    if (status_ != Status::Incomplete) return status_;
    if (headDone_ && framing_ == Framing::Close) return status_ = Status::Complete;
    return refuse();
}

WebPageAnswer::Status WebPageAnswer::examine() {
    if (!headDone_) {
        if (readHead() != Status::Incomplete || !headDone_) return status_;
    }
    switch (framing_) {
    case Framing::Length:
        if (buffer_.size() < length_) return status_;
        body_ = buffer_.substr(0, length_);
        buffer_.clear();
        return status_ = Status::Complete;
    case Framing::Close:
        if (body_.size() + buffer_.size() > kMaxBody) return refuse();
        body_ += buffer_;
        buffer_.clear();
        return status_;
    case Framing::Chunked: return readChunks();
    }
    return refuse();
}

WebPageAnswer::Status WebPageAnswer::readHead() {
    const std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return buffer_.size() > kMaxHead ? refuse() : status_;
    if (end > kMaxHead) return refuse();
    const std::string_view head(buffer_.data(), end);
    std::size_t lineEnd = head.find(kLineEnd);
    const std::string_view statusLine = head.substr(0, lineEnd);
    // "HTTP/1.x 200 OK": the version, a blank, three digits.
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' ') return refuse();
    const auto code = decimal(statusLine.substr(9, 3), 999);
    if (!code || (statusLine.size() > 12 && statusLine[12] != ' ')) return refuse();
    code_ = static_cast<int>(*code);
    if (code_ < 200 || code_ > 299) return refuse();

    std::optional<std::size_t> length;
    bool chunked = false;
    while (lineEnd != std::string_view::npos) {
        const std::size_t from = lineEnd + kLineEnd.size();
        lineEnd = head.find(kLineEnd, from);
        const std::string_view line = head.substr(from, lineEnd == std::string_view::npos ? head.npos : lineEnd - from);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (sameNoCase(name, "Content-Length")) {
            const auto n = decimal(value, kMaxBody);
            // Two lengths that disagree leave no way to tell where the body ends.
            if (!n || (length && *length != *n)) return refuse();
            length = n;
        } else if (sameNoCase(name, "Transfer-Encoding")) {
            const std::size_t comma = value.rfind(',');
            const std::string_view last = trimmed(comma == std::string_view::npos ? value : value.substr(comma + 1));
            if (!sameNoCase(last, "chunked")) return refuse();
            chunked = true;
        }
    }
    buffer_.erase(0, end + 4);
    headDone_ = true;
    if (code_ == 204) {
        framing_ = Framing::Length;
        length_ = 0;
    } else if (chunked) {
        framing_ = Framing::Chunked;
    } else if (length) {
        framing_ = Framing::Length;
        length_ = *length;
    } else {
        framing_ = Framing::Close;
    }
    return status_;
}

WebPageAnswer::Status WebPageAnswer::readChunks() {
    std::size_t at = 0;
    while (status_ == Status::Incomplete) {
        const std::string_view rest = std::string_view(buffer_).substr(at);
        if (chunkDataDone_) {
            // Trailer lines up to an empty one.
            const std::size_t e = rest.find(kLineEnd);
            if (e == std::string_view::npos) {
                if (rest.size() > kMaxHead) refuse();
                break;
            }
            at += e + kLineEnd.size();
            if (e == 0) status_ = Status::Complete;
            continue;
        }
        if (!chunkLeft_) {
            const std::size_t e = rest.find(kLineEnd);
            if (e == std::string_view::npos) {
                if (rest.size() > kMaxChunkLine) refuse();
                break;
            }
            const auto size = hexSize(rest.substr(0, e), kMaxBody);
            if (!size || body_.size() + *size > kMaxBody) return refuse();
            at += e + kLineEnd.size();
            if (*size == 0)
                chunkDataDone_ = true;
            else
                chunkLeft_ = *size;
            continue;
        }
        if (rest.size() < *chunkLeft_ + kLineEnd.size()) break;
        if (rest.substr(*chunkLeft_, kLineEnd.size()) != kLineEnd) return refuse();
        body_.append(rest.substr(0, *chunkLeft_));
        at += *chunkLeft_ + kLineEnd.size();
        chunkLeft_.reset();
    }
    buffer_.erase(0, std::min(at, buffer_.size()));
    return status_;
}

}  // namespace platform
