#pragma once
// A small file store behind the engine server's named queries (9803): delete, plain and
// resumable download and upload ("QORDFS.Delete", "QORDFS.DownLoad", "QORDFS.DownLoadEX", "QORDFS.UpLoadHead/Body/Over")
// over files by the store's path form ("a|b.txt"). Downloads answer with the header fragment
// and the blocks from the one the request asks for; a test can have the answer end early
// after some blocks, as a dropped transfer would. Uploads take blocks in any order and keep
// the file at the end when its MD5 is the one the head announced; a test can have blocks
// refused. Install it with EngineServer::respond(9803, store.responder()).

#include "engineserver/EngineServer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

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
    // The next this many upload blocks are refused (result 1).
    void refuseBlocks(int count);
    std::string content(const std::string& path) const;
    // Upload blocks received (refused ones included) and their sizes, in arrival order.
    std::vector<std::size_t> blockSizes() const;

    // Answers the store's calls; declines any other name.
    bool answer(const Request& request, Reply* reply);
    EngineServer::Responder responder() {
        return [this](const Request& request, Reply* reply) { return answer(request, reply); };
    }

private:
    bool answerDelete(const std::string& body, Reply* reply);
    bool answerDownload(const std::string& body, bool resumable, Reply* reply);
    bool answerUploadHead(const std::string& body, Reply* reply);
    bool answerUploadBlock(const std::string& body, Reply* reply);
    bool answerUploadEnd(const std::string& body, Reply* reply);

    struct Upload {
        std::string path;
        std::string md5;
        std::map<std::uint32_t, std::string> blocks;
    };

    mutable std::mutex mutex_;
    std::string assembled_;  // an upload's file being put together; its memory is kept
    std::map<std::string, std::string> files_;
    std::uint16_t blockSize_;
    int endAfter_ = -1;
    std::string md5_;
    int refuse_ = 0;
    std::uint64_t nextHandle_ = 0x1000;
    std::map<std::uint64_t, Upload> uploads_;
    std::vector<std::size_t> blockSizes_;
};

}  // namespace engineserver
