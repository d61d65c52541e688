/*
 * Unpacks an archive into a caches folder unless a small property-list record there already
 * carries the current stamp. run() drives it: it asks upToDate(), which compares recordedStamp()
 * with the stamp held, then extracts, then calls writeRecord(). Failures are logged and returned
 * in the Outcome.
 */
#include "shell/HomeUnpacker.h"

#include "foundation/Log.h"
#include "foundation/PropertyList.h"

#include <system_error>

namespace etrade {

namespace fs = std::filesystem;

HomeUnpacker::HomeUnpacker(fs::path cachesFolder, std::optional<fs::path> archive, std::string stamp)
    : caches_(std::move(cachesFolder)), archive_(std::move(archive)), stamp_(std::move(stamp)) {}

// A missing file, a missing key and a value that is not a string all give none.
std::optional<std::string> HomeUnpacker::recordedStamp() const {
    const auto record = platform::PropertyList::readFile(caches_ / kRecordPath);
    if (!record) return std::nullopt;
    const platform::PlistValue* value = record->find(kRecordKey);
    if (!value || !value->get<std::string>()) return std::nullopt;
    return *value->get<std::string>();
}

// No record compares unequal to every stamp, even an empty one, so it leads to unpacking.
bool HomeUnpacker::upToDate() const { return recordedStamp() == stamp_; }

bool HomeUnpacker::writeRecord() const {
    const platform::PlistValue record(platform::PlistValue::Dict{{kRecordKey, stamp_}});
    std::error_code ec;
    if (platform::PropertyList::writeFile(caches_ / kRecordPath, record, platform::PlistFormat::Xml, ec)) return true;
    // Without the folder (an archive without "home/syscfg") the next start unpacks again.
    platform::Log::warning("home: cannot write the unpacking record: ", ec.message());
    return false;
}

HomeUnpacker::Outcome HomeUnpacker::run() const {
    Outcome outcome;
    platform::Log::info("cPath=", caches_.string());
    if (upToDate()) {
        outcome.skipped = true;
        return outcome;
    }
    if (!archive_) {
        outcome.zip.error = "the program has no home.zip";
        platform::Log::warning("home: ", outcome.zip.error);
        return outcome;
    }
    std::error_code ec;
    // The error_code overload keeps a failed creation from throwing out of run().
    fs::create_directories(caches_, ec);
    outcome.zip = ZipExtractor::extractAll(*archive_, caches_);
    if (!outcome.zip.ok) {
        platform::Log::warning("home: unpacking failed, next start tries again: ", outcome.zip.error);
        return outcome;
    }
    outcome.unpacked = true;
    // Must follow the successful extraction: a stamp written earlier would make the next start
    // skip a half-unpacked folder. If the write fails, unpacked stays true and recorded is false.
    outcome.recorded = writeRecord();
    return outcome;
}

}  // namespace etrade
