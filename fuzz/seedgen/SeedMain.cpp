// fuzz_seedgen <seed folder> <target>...: writes the seeds of each target into
// <seed folder>/<target>/, replacing what was there. Fails for a target without seeds.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "seedgen/SeedRegistry.h"

// Registers all makers first, then handles the named targets one by one. A target without seeds is
// reported and counted, but the rest are still written; the exit code is then 1, against 2 for a
// missing folder argument.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Only the folder is required. With no target named the loop below does not run and the result
    // is 0.
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seedgen <seed folder> <target>...\n");
        return 2;
    }
    seedgen::SeedRegistry registry;
    seedgen::AddQuoteSeeds(registry);
    seedgen::AddAppCoreSeeds(registry);
    seedgen::AddRecordSeeds(registry);
    seedgen::AddCryptoSeeds(registry);
    seedgen::AddClibSeeds(registry);
    seedgen::AddPlatformSeeds(registry);
    seedgen::AddTradeSeeds(registry);
    seedgen::AddIxSeeds(registry);
    seedgen::AddTcapiSeeds(registry);
    seedgen::AddNetSeeds(registry);
    seedgen::AddMarketDataSeeds(registry);
    seedgen::AddServicesSeeds(registry);
    seedgen::AddZedivSeeds(registry);
    seedgen::AddHttp5xhSeeds(registry);
    seedgen::AddQuoteTransSeeds(registry);
    seedgen::AddL2Seeds(registry);
    seedgen::AddHQFileSeeds(registry);
    seedgen::AddTcPeerSeeds(registry);
    seedgen::AddTcSeeds(registry);
    seedgen::AddZediv5xSeeds(registry);
    seedgen::AddRpcPushSeeds(registry);
    seedgen::AddUserDataSeeds(registry);
    seedgen::AddBridgeSeeds(registry);
    seedgen::AddBridgeDrainSeeds(registry);
    seedgen::AddBridgeTCAnswerSeeds(registry);
    seedgen::AddBridgeQuoteSeeds(registry);
    // Comes last because it skips folders whose target already has a maker, so it has to see all
    // the names registered above.
    seedgen::AddCheckedInSeeds(registry);

    const fs::path root = argv[1];
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string target = argv[i];
        const auto* maker = registry.Find(target);
        seedgen::Seeds seeds;
        try {
            // An unknown name leaves the seeds empty and ends in the failure below. A maker that
            // throws midway keeps what it had added, and those seeds are still written.
            if (maker) (*maker)(seeds);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "fuzz_seedgen: %s: %s\n", target.c_str(), e.what());
        }
        // Checked before the folder is touched, so a target without seeds keeps the files of an
        // earlier run.
        if (seeds.All().empty()) {
            std::fprintf(stderr, "fuzz_seedgen: no seeds for %s\n", target.c_str());
            ++failures;
            continue;
        }
        const fs::path folder = root / target;
        // Without this a smaller set would leave old files behind: after five seeds, a run with
        // three would keep seed-003 and seed-004.
        fs::remove_all(folder);
        fs::create_directories(folder);
        int n = 0;
        for (const auto& seed : seeds.All()) {
            char name[32];
            // Three digits are a minimum, not a limit: 7 gives seed-007 and 1000 gives seed-1000.
            std::snprintf(name, sizeof name, "seed-%03d", n++);
            // Binary mode keeps newline bytes unchanged on Windows. The stream is a temporary, so
            // the file is closed at the end of this statement.
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
    }
    return failures == 0 ? 0 : 1;
}
