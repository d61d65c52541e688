// Feeds arbitrary bytes to the remote-file readers: the resume record of a cut download (a
// file on disk) and the file store's answers. A record read back must be sound and write
// itself unchanged; every block a reader accepts must lie inside its fragment.
#include "zediv/RemoteFileCodec.h"
#include "zediv/ResumeRecord.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using qor::zediv::RemoteFileCodec;
using qor::zediv::ResumeRecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::span<const std::uint8_t> view(bytes);

    const ResumeRecord record = ResumeRecord::Read(view);
    if (!record.IsSound()) std::abort();
    const auto written = record.Write();
    if (written.size() != ResumeRecord::kSize) std::abort();
    if (ResumeRecord::Read(written).Write() != written) std::abort();
    if (record.MD5Text().size() > 32) std::abort();

    (void)RemoteFileCodec::ReadDeleteAnswer(view);
    for (bool resumable : {false, true}) {
        if (const auto header = RemoteFileCodec::ReadDownLoadHeader(view, resumable)) {
            if (header->md5Text.size() > RemoteFileCodec::kMD5Text) std::abort();
        }
    }
    if (const auto block = RemoteFileCodec::ReadDownLoadBlock(view)) {
        if (block->data.size() != 0 &&
            (block->data.data() < bytes.data() ||
             block->data.data() + block->data.size() > bytes.data() + bytes.size()))
            std::abort();
    }
    if (const auto answer = RemoteFileCodec::ReadUpLoadHeadAnswer(view)) {
        if (answer->serverPath.size() > RemoteFileCodec::kPathField) std::abort();
    }
    return 0;
}
