#pragma once
// The bridge's records in the core's module log, under the bridge's own source name. The
// level is tested before anything is written, so a dropped record costs nothing. Any thread.

namespace bridge {

class BridgeLog {
public:
    static constexpr const char* kSource = "SessionManager/SessionMgrBridge";

    // One record of the text at the level (XLOG_ERR ... XLOG_DEBUG), naming the line.
    static void Write(int level, int line, const char* text);
};

}  // namespace bridge
