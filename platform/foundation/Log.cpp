/*
 * Filters log entries by level, escapes their control characters and hands the resulting line to
 * whichever of stderr, syslog and the sink are switched on. The level is an atomic, so a dropped
 * entry takes no lock. The outputs and their settings share one mutex, which write holds while it
 * delivers, so entries from several threads do not interleave.
 */
#include "foundation/Log.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    bool toSyslog = false;
    Log::Sink sink;
};

std::atomic<int> g_level{static_cast<int>(LogLevel::Info)};

// Built on first use, so code that logs during static initialization in another source file finds
// it ready.
LogState& state() {
    static LogState s;
    return s;
}

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Error: return "ERR";
    case LogLevel::Warning: return "WARN";
    case LogLevel::Notice: return "NOTICE";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    }
    return "?";
}

int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::Error: return LOG_ERR;
    case LogLevel::Warning: return LOG_WARNING;
    case LogLevel::Notice: return LOG_NOTICE;
    case LogLevel::Info: return LOG_INFO;
    case LogLevel::Debug: return LOG_DEBUG;
    }
    return LOG_INFO;
}

std::string escapeControls(std::string_view message) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(message.size());
    // Unsigned, so bytes of 0x80 and above, as in UTF-8 text, pass through instead of comparing
    // below 0x20 as negative values.
    for (unsigned char c : message) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            // High digit first: 0x1b gives 1 and then b.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void Log::setLevel(LogLevel level) { g_level = static_cast<int>(level); }

LogLevel Log::level() { return static_cast<LogLevel>(g_level.load()); }

void Log::enableSyslog(const char* ident) {
    std::lock_guard lock(state().mutex);
    ::openlog(ident, LOG_PID, LOG_USER);
    state().toSyslog = true;
}

void Log::disableSyslog() {
    std::lock_guard lock(state().mutex);
    if (state().toSyslog) ::closelog();
    state().toSyslog = false;
}

void Log::setStderr(bool on) {
    std::lock_guard lock(state().mutex);
    state().toStderr = on;
}

void Log::setSink(Sink sink) {
    std::lock_guard lock(state().mutex);
    state().sink = std::move(sink);
}

void Log::write(LogLevel level, std::string_view message) {
    if (!enabled(level)) return;
    std::string line = escapeControls(message);
    // Escaping is done before this point, so other threads do not wait for it.
    std::lock_guard lock(state().mutex);
    auto& s = state();
    if (s.toStderr) std::fprintf(stderr, "[%s] %s\n", levelName(level), line.c_str());
    if (s.toSyslog) ::syslog(syslogPriority(level), "%s", line.c_str());
    if (s.sink) s.sink(level, line);
}

}  // namespace platform
