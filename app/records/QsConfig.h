#pragma once

#include "records/JyConfig.h"

#include "foundation/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace etrade {

class XmlNode;

// The broker configuration: reads the bundle's "eTrade.xml" into one JyConfig when created.
class QsConfig {
public:
    // Reads the bundle resource "eTrade.xml"; the log lies in the user's application
    // support folder under vemo_macosx/Library/Caches/duvidid/PLAR/udata/wtdata.
    QsConfig();
    // Reads the configuration at `configPath` and logs to `logCachePath`.
    QsConfig(std::string configPath, std::string logCachePath);

    // The log path below an application support folder. The broker code in it is fixed.
    static std::string logPathIn(const std::string& applicationSupport);

    // Absent when the file yields no configuration; otherwise exactly one entry.
    std::optional<std::vector<JyConfig>> jyconfigs;
    std::string logcachefile;

    // Reads the configuration file; the result is in jyconfigs.
    void loadjyconfig();

    // Appends "yyyyMMdd:HHmmss---/<text>\r" (local time) to the log file, rewriting it
    // atomically. Folders are not created; a failed write loses the entry silently, and a
    // log that exists but cannot be read keeps its content and drops the entry.
    void SetLog(const std::string& text);
    void writeLog(const std::string& text) { SetLog(text); }

    // The clock that stamps log entries.
    void setClock(std::shared_ptr<platform::SystemClock> clock) { clock_ = std::move(clock); }

    // Why the last load found no configuration; empty after a successful load.
    const std::string& loadError() const { return loadError_; }

    // Reads one configuration item (an element matched by "//Classification/ITEM").
    static JyConfig readItem(const XmlNode& item);

private:
    std::string configPath_;
    std::shared_ptr<platform::SystemClock> clock_ = platform::RealSystemClock::instance();
    std::string loadError_;
};

}  // namespace etrade
