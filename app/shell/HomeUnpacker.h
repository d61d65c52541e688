#pragma once
// Puts the web pages and the portable core's configuration ("home.zip") into the user's
// Caches folder once per build of the program.
//
// The record "home/syscfg/version.plist" holds the build stamp (short version and build
// number joined by "_") of the build that last unpacked the archive; a start whose stamp
// matches skips the unpacking. The record is written only after every entry has been
// unpacked, so a failed or partial unpacking is tried again at the next start.

#include "shell/ZipExtractor.h"

#include <filesystem>
#include <optional>
#include <string>

namespace etrade {

class HomeUnpacker {
public:
    static constexpr const char* kRecordPath = "home/syscfg/version.plist";
    static constexpr const char* kRecordKey = "CFBundleShortVersionString";

    struct Outcome {
        bool skipped = false;  // the record matched; nothing was touched
        bool unpacked = false;  // every entry of the archive was unpacked
        bool recorded = false;  // the record now holds this build's stamp
        ZipExtractor::Result zip;
    };

    // `archive` is the bundle's "home.zip" (none when the program has none).
    HomeUnpacker(std::filesystem::path cachesFolder, std::optional<std::filesystem::path> archive, std::string stamp);

    static std::string buildStamp(const std::string& shortVersion, const std::string& build) {
        return shortVersion + "_" + build;
    }

    // The stamp in the record, none when there is no readable record.
    std::optional<std::string> recordedStamp() const;
    bool upToDate() const;
    // Skips, or unpacks and then records. Safe to run on a worker thread: it touches only
    // files.
    Outcome run() const;

private:
    bool writeRecord() const;

    std::filesystem::path caches_;
    std::optional<std::filesystem::path> archive_;
    std::string stamp_;
};

}  // namespace etrade
