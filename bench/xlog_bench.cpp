// Records per second of the module logger (plain file, every record flushed, as the logger
// always does) against the simplest program doing the same work: a stdio loop that formats
// the same line and writes it with fwrite and fflush. Both write to a file in a temporary
// folder; the ratio (logger time divided by the loop's) is printed at the end.
#include "BenchRatio.h"

#include "appcore/XLog.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Folder {
    std::filesystem::path path;
    Folder() {
        char tmpl[] = "/tmp/etrade-xlog-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

Folder& Scratch() {
    static Folder folder;
    return folder;
}

void BM_XLog_Record(benchmark::State& state) {
    XLog log;
    log.Init(XLOG_INFO, Scratch().path.c_str(), "bench.log", false, 0);
    int n = 0;
    for (auto _ : state) XLOG_AT(log, XLOG_INFO, 0, "order %d accepted price=%.2f code=%s", ++n, 10.5, "600000");
    state.SetItemsProcessed(state.iterations());
}

// The same line (a header of the same shape and the message) with stdio alone.
void BM_Stdio_FwriteFflush(benchmark::State& state) {
    const std::string path = (Scratch().path / "plain.log").string();
    FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) {
        state.SkipWithError("cannot open the file");
        return;
    }
    char line[512];
    int n = 0;
    for (auto _ : state) {
        const int length = std::snprintf(line, sizeof line,
                                         "[2024-03-05/09:31:02.107][0A1B4000][INFO][  0][xlog_bench:  42]:"
                                         "order %d accepted price=%.2f code=%s\n",
                                         ++n, 10.5, "600000");
        std::fwrite(line, 1, static_cast<size_t>(length), file);
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_XLog_Record);
BENCHMARK(BM_Stdio_FwriteFflush);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(argc, argv, {{"one record, flushed", "BM_XLog_Record", "BM_Stdio_FwriteFflush"}});
}
