#pragma once
// A loopback HTTP/1.1 server for the client tests. Answers come from a table of routes by
// path: a body framed by Content-Length, as chunks, or ended by closing the connection, or
// raw bytes after the head (for malformed answers); any status and extra headers
// (redirects, cookies); a delay before answering. Connections are kept open between
// requests unless an answer ends them. Every request head (and body) is recorded.

#include "loopbackio/LoopbackIo.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HttpServer {
public:
    enum class Framing { Length, Chunked, Close, Raw };

    struct Response {
        int status = 200;
        std::string reason = "OK";
        std::vector<std::string> headers;  // "Name: value", without line ends
        std::string body;
        Framing framing = Framing::Length;
        std::vector<std::size_t> chunkSizes;  // Chunked: the sizes the body is cut into
        int delayMs = 0;
        bool closeAfter = false;  // close the connection after this answer
        // The body is a whole file: a request with "Range: bytes=a-b" gets 206 with that
        // slice and its Content-Range (a range past the end gets 416).
        bool ranges = false;
    };

    struct Request {
        std::string head;
        std::string body;
        std::string path;
        int connection = 0;  // which connection (counted from 1) carried it
    };

    HttpServer();
    ~HttpServer();

    std::uint16_t port() const { return listener_->port(); }
    // A route for a path; "*" answers every path without its own.
    void route(const std::string& path, Response response);
    std::vector<Request> requests() const;
    int connections() const;

private:
    void serve(int fd);
    bool answer(int fd, const Response& response);
    static Response slice(const Response& whole, const std::string& head);
    Response find(const std::string& path) const;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::map<std::string, Response> routes_;
    std::vector<Request> requests_;
    int connections_ = 0;
    std::unique_ptr<loopback::Listener> listener_;
};
