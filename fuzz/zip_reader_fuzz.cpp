// Zip archives as they come from servers (packages, upgrades, resource packages): every
// entry of any byte sequence is listed, looked up and read, through the plain reader and
// the indexed reader in memory mode, without crash or endless loop.
#include "docs/CUnzipFileEx.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

// Enough to pass through any entry of a small archive while bounding a bomb's output.
constexpr size_t kMaxOutput = 4u << 20;

void Walk(CUnzipFile& zip) {
    ZIPGLOBALINFO global{};
    zip.GetGlobalInfo(&global);
    char comment[128];
    zip.GetGlobalComment(comment, sizeof(comment));
    std::string names;
    size_t output = 0;
    char buf[4096];
    for (bool ok = zip.GoToFirstFile() != FALSE; ok; ok = zip.GoToNextFile() != FALSE) {
        ZIPFILEINFO info{};
        char name[256], extra[64];
        if (!zip.GetCurrentFileInfo(&info, name, sizeof(name) - 1, extra, sizeof(extra), comment, sizeof(comment) - 1))
            continue;
        name[255] = '\0';
        names = name;
        CUnzipFile::IsSafeEntryName(name);
        if (!zip.OpenCurrentFile()) continue;
        zip.GetLocalExtraField(extra, sizeof(extra));
        int n;
        while (output < kMaxOutput && (n = zip.ReadCurrentFile(buf, sizeof(buf))) > 0) output += static_cast<size_t>(n);
        zip.Tell();
        zip.Eof();
        zip.CloseCurrentFile();
    }
    if (!names.empty()) zip.LocateFile(names.c_str());
    zip.LocateFile("manifest.json");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("zip", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        CUnzipFile plain(path.c_str());
        Walk(plain);
        CUnzipFileEx indexed(path.c_str(), TRUE);
        indexed.BuildIndex();
        Walk(indexed);
    }
    close(fd);
    return 0;
}
