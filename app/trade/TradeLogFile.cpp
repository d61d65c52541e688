/*
 * Adds one stamped entry to a text log by reading the whole file, extending it in memory and
 * writing it back in a single atomic step; a call does nothing until setPath has given a path.
 */
#include "trade/TradeLogFile.h"

#include "foundation/FileIO.h"
#include "foundation/LocalDate.h"
#include "foundation/StandardPaths.h"

#include <string>

namespace etrade {

TradeLogFile::TradeLogFile(std::shared_ptr<platform::SystemClock> clock)
    : clock_(clock ? std::move(clock) : platform::RealSystemClock::instance()) {}

std::filesystem::path TradeLogFile::defaultPath() {
    const std::string folder = platform::StandardPaths::applicationSupport().string() + "/vemo_macosx" +
        "/Library/Caches/duvidid" + "/PLAR" + "/udata/wtdata";
    return std::filesystem::path(folder) / "log.txt";
}

void TradeLogFile::SetLog(std::string_view text) const {
    if (path_.empty()) return;
    std::string content;
    std::error_code error;
    // A log that does not exist yet starts from empty content, whereas one that exists but gave no
    // bytes, or whose existence cannot be determined, ends the call.
    if (auto old = platform::FileIO::readFile(path_, platform::FileIO::kDefaultMaxBytes, error)) {
        content.assign(old->begin(), old->end());
    } else if (std::filesystem::exists(path_, error) || error) {
        return;  // rewriting a log we could not read would throw its entries away
    }
    content += platform::LocalDate::formatDateTime(*clock_);
    content += "---";
    content += "/";
    content += text;
    content += "\r";
    platform::FileIO::writeAtomically(path_, content, error);
}

}  // namespace etrade
