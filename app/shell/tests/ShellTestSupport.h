#pragma once
// Helpers of the shell's tests: a private home folder, zip archives made on the spot, and
// recording stand-ins for the main view's panes and the delegate.

#include "shell/MainViewPanes.h"
#include "shell/SessionBridge.h"
#include "shell/showBodyDelegate.h"

#include "testsupport/TempHome.h"
#include "uitestsupport/QtTestApp.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell_test {

using platform::ui::test::app;
using platform::ui::test::runUntil;

// A private home whose XDG folders ("cache", "data", "config", "state") lie inside it.
class TempHome : public platform::test::TempHome {
public:
    TempHome() { useXdgFolders(); }
    std::filesystem::path caches() const { return path() / "cache"; }
};

// Writes a zip archive with the given entries (name, content), stored or deflated.
void writeZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries);
std::string readText(const std::filesystem::path& path);

// The moment the machine's local clock reads `hour`:`minute` on `ymd`, in whatever time zone
// the test runs: for a wall clock a test sets to the hour it needs.
std::chrono::system_clock::time_point localTime(std::int32_t ymd, int hour, int minute);
// The moment it is `hour`:`minute`:`second` on `ymd` in UTC, whatever the test's time zone.
std::chrono::system_clock::time_point utcTime(std::int32_t ymd, int hour, int minute, int second);

// Every call a recording pane receives, as one line of text.
struct PaneLog {
    std::vector<std::string> calls;
    void add(std::string line) { calls.push_back(std::move(line)); }
    bool has(const std::string& line) const;
    void clear() { calls.clear(); }
};

struct RecordingTradeState {
    std::int32_t orderEntryTab = -1;
    bool dbphzShown = false;
};

// Panes that log what the main view asks of them. The grid and the stock page keep their
// stock; the grid reports its list as the real one does.
etrade::MainViewPaneMakers recordingParts(PaneLog& log, RecordingTradeState& trade);

// A showBodyDelegate that logs its calls.
class RecordingShowDelegate : public etrade::showBodyDelegate {
public:
    PaneLog log;
    void showLogin() override { log.add("showLogin"); }
    void dealTitleName(const std::string& text) override { log.add("dealTitleName " + text); }
    void dealTradeMenu() override { log.add("dealTradeMenu"); }
    void dealSortSelect(std::int32_t category, std::int32_t sortType) override {
        log.add("dealSortSelect " + std::to_string(category) + " " + std::to_string(sortType));
    }
    void showFastWT(const std::string& code, std::int32_t bsFlag, const std::string& price) override {
        log.add("showFastWT " + code + " " + std::to_string(bsFlag) + " " + price);
    }
    void closeApp() override { log.add("closeApp"); }
};

// A session bridge that logs its calls and answers what the test set.
class FakeSessionBridge : public etrade::SessionBridge {
public:
    std::vector<std::string>* log = nullptr;
    bool initResult = true;
    std::string machineInfo = "mac-info";
    std::string internetIP = "203.0.113.7";
    std::optional<etrade::SessionCallParam> held;
    std::int32_t connectedType = -1;
    std::string cluster;

    void SetWofaFxcpflag(std::uint8_t flag) override { note("SetWofaFxcpflag " + std::to_string(flag)); }
    bool Init(const std::string& version) override {
        note("Init " + version);
        return initResult;
    }
    bool ConnectSession(std::int32_t type, etrade::SessionCallParam param, const std::string& clusterId) override {
        note("ConnectSession " + std::to_string(type) + " " + clusterId);
        connectedType = type;
        cluster = clusterId;
        held = std::move(param);
        return true;
    }
    std::string GetZedivMacInfo(std::int64_t) override {
        note("GetZedivMacInfo");
        return machineInfo;
    }
    std::string GetInternetIP(std::int32_t) override {
        note("GetInternetIP");
        return internetIP;
    }
    void HQQuit() override { note("HQQuit"); }
    bool DownLoadFile(const std::string& local, const std::string& remote, std::int32_t type,
                      etrade::TransferDone done) override {
        note("DownLoadFile " + local + " " + remote + " " + std::to_string(type));
        transfers.push_back(std::move(done));
        return transferStarts;
    }
    bool UpLoadFile(const std::string& local, const std::string& remote, bool cover, std::int32_t type,
                    etrade::TransferDone done) override {
        note("UpLoadFile " + local + " " + remote + " " + std::to_string(cover) + " " + std::to_string(type));
        transfers.push_back(std::move(done));
        return transferStarts;
    }

    bool transferStarts = true;
    std::vector<etrade::TransferDone> transfers;

private:
    void note(std::string line) {
        if (log) log->push_back(std::move(line));
    }
};

}  // namespace shell_test
