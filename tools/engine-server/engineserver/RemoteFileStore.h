#pragma once
// A small file store behind the engine server's named queries (9803): delete and resumable
// download ("QORDFS.Delete", "QORDFS.DownLoadEX") over files the test puts in, by the store's
// path form ("a|b.txt"). Downloads answer with the header fragment and the blocks from the
// one the request asks for; a test can have the answer end early after some blocks, as a
// dropped transfer would. Install it with EngineServer::respond(9803, store.responder()).

#include "engineserver/EngineServer.h"

#include <map>
#include <mutex>
#include <string>

namespace engineserver {

class RemoteFileStore {
public:
    explicit RemoteFileStore(std::uint16_t blockSize = 4096) : blockSize_(blockSize) {}

    void put(const std::string& path, const std::string& content);
    bool has(const std::string& path) const;
    // The next download answers with at most this many blocks (negative: all).
    void endAfterBlocks(int blocks);
    // The next download's header announces this MD5 text instead of the file's.
    void announceMD5(const std::string& md5);

    // Answers the store's calls; declines any other name.
    bool answer(const Request& request, Reply* reply);
    EngineServer::Responder responder() {
        return [this](const Request& request, Reply* reply) { return answer(request, reply); };
    }

private:
    bool answerDelete(const std::string& body, Reply* reply);
    bool answerDownload(const std::string& body, Reply* reply);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::uint16_t blockSize_;
    int endAfter_ = -1;
    std::string md5_;
};

}  // namespace engineserver
