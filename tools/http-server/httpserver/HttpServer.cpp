/*
 * Answers HTTP requests from a table of canned responses, on connection threads run by
 * loopback::Listener. serve loops over one connection: it reads a head and body, looks up the path
 * with find, lets slice cut the response to a requested range, records the request, waits out any
 * delay and sends with answer, whose result says whether to read on. The routes, recorded
 * requests, connection count and stop flag are shared between threads under mutex_. Destruction
 * must raise the stop flag before the connection threads are joined.
 */
#include "httpserver/HttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// The Content-Length of a request head, 0 when absent.
std::size_t contentLength(const std::string& head) {
    std::size_t at = 0;
    // Starts at the first line end, so the request line is skipped, and looks just behind each
    // line end, so the name matches only at the start of a header line.
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0)
            return static_cast<std::size_t>(std::strtoul(head.c_str() + at + 15, nullptr, 10));
    }
    return 0;
}

// The first and last byte of a "Range: bytes=a-b" header; false when there is none.
bool rangeOf(const std::string& head, std::size_t* first, std::size_t* last) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(head.c_str() + at, "Range: bytes=", 13) != 0) continue;
        char* end = nullptr;
        *first = static_cast<std::size_t>(std::strtoull(head.c_str() + at + 13, &end, 10));
        if (!end || *end != '-') return false;
        *last = static_cast<std::size_t>(std::strtoull(end + 1, nullptr, 10));
        return *last >= *first;
    }
    return false;
}

}  // namespace

HttpServer::Response HttpServer::slice(const Response& whole, const std::string& head) {
    std::size_t first = 0;
    std::size_t last = 0;
    if (!whole.ranges || !rangeOf(head, &first, &last)) return whole;
    Response part = whole;
    const std::size_t total = whole.body.size();
    // Also catches an empty body, for which total - 1 below would wrap around.
    if (first >= total) {
        part.status = 416;
        part.reason = "Range Not Satisfiable";
        part.body.clear();
        return part;
    }
    // Both ends are inclusive. With a 10-byte body, "bytes=4-99" has last cut to 9, which gives 6
    // bytes and "Content-Range: bytes 4-9/10".
    last = std::min(last, total - 1);
    part.status = 206;
    part.reason = "Partial Content";
    part.body = whole.body.substr(first, last - first + 1);
    part.headers.push_back("Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                           std::to_string(total));
    return part;
}

HttpServer::HttpServer() {
    // Created in the body, when the mutex, routes and counters already exist, because a connection
    // may reach serve at once.
    listener_ = std::make_unique<loopback::Listener>([this](int fd) { serve(fd); });
}

HttpServer::~HttpServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // Wakes handlers that are sleeping out a delay; otherwise stop(), which joins them, would wait
    // until their delays end.
    stopped_.notify_all();
    listener_->stop();
}

void HttpServer::route(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(response);
}

std::vector<HttpServer::Request> HttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int HttpServer::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

// Returns a copy made under the lock, so the caller can send it unlocked while route replaces the
// entry.
HttpServer::Response HttpServer::find(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = routes_.find(path);
    if (it == routes_.end()) it = routes_.find("*");
    if (it != routes_.end()) return it->second;
    Response notFound;
    notFound.status = 404;
    notFound.reason = "Not Found";
    notFound.body = "no such page";
    return notFound;
}

void HttpServer::serve(int fd) {
    int connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection = ++connections_;
    }
    for (;;) {
        Request request;
        request.connection = connection;
        if (!loopback::readUntil(fd, "\r\n\r\n", &request.head)) return;
        const std::size_t length = contentLength(request.head);
        if (length > 0 && !loopback::readExact(fd, length, &request.body)) return;
        const auto space = request.head.find(' ');
        // "GET /a HTTP/1.1" has spaces at 3 and 6, which gives "/a". A query string stays part of
        // the path, so a route must include it.
        const auto space2 = request.head.find(' ', space + 1);
        if (space != std::string::npos && space2 != std::string::npos)
            request.path = request.head.substr(space + 1, space2 - space - 1);
        const Response response = slice(find(request.path), request.head);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Recorded before the delay, so a test can see the request while its answer is still
            // pending. The wait releases the mutex, so other connections go on.
            requests_.push_back(request);
            if (response.delayMs > 0)
                stopped_.wait_for(lock, std::chrono::milliseconds(response.delayMs), [this] { return stop_; });
            if (stop_) return;
        }
        if (!answer(fd, response)) return;
    }
}

bool HttpServer::answer(int fd, const Response& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto& line : response.headers) head += line + "\r\n";
    std::string body;
    switch (response.framing) {
    case Framing::Length:
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        body = response.body;
        break;
    case Framing::Chunked: {
        head += "Transfer-Encoding: chunked\r\n";
        std::size_t at = 0;
        // Sizes 3 and 4 cut "abcdefg" into "3", "abc", "4", "defg", each with a line end. The
        // sizes should add up to the body's length: bytes beyond their sum are not sent, and a
        // size of 0 would end the body early.
        for (std::size_t size : response.chunkSizes) {
            char line[32];
            std::snprintf(line, sizeof(line), "%zx\r\n", size);
            body += line + response.body.substr(at, size) + "\r\n";
            at += size;
        }
        body += "0\r\n\r\n";
        break;
    }
    case Framing::Close:
    case Framing::Raw: body = response.body; break;
    }
    if (!loopback::writeAll(fd, head + "\r\n" + body)) return false;
    // Close and Raw announce no length, so closing the connection is what marks the end of the
    // body.
    return !response.closeAfter && response.framing != Framing::Close && response.framing != Framing::Raw;
}
