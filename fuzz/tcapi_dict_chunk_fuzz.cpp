// Feeds a run of dictionary-piece answers (two-byte lengths split the input) to the piece
// reader and the download: a piece never reaches past its answer, and the assembled
// dictionary never grows past the total its first piece announced.
#include "tcapi/TcDictDownload.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    TcDictDownload download;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        const TcAnswer answer(std::span<const BYTE>(data + at + 2, length));
        at += 2 + length;
        TC_DICT_PIECE piece;
        TC_ANSWER_ERROR error;
        if (!TcReadDictPiece(answer, &piece, &error)) continue;
        switch (download.Accept(piece, &error)) {
        case TcDictDownload::Step::kFailed: return 0;
        case TcDictDownload::Step::kInstall:
            if (download.GetDictionary().size() > download.GetTotal()) std::abort();
            if (!download.Advance()) return 0;
            break;
        case TcDictDownload::Step::kMore:
            if (download.GetReceived() > download.GetTotal()) std::abort();
            break;
        case TcDictDownload::Step::kNext:
            if (!download.Advance()) return 0;
            break;
        }
    }
    return 0;
}
