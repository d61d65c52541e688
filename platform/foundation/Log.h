#pragma once
// A small log front end: one line per entry to stderr and, when enabled, to syslog.
//
// Messages are built by concatenating the arguments (Log::info("connected to ", host, ":",
// port)); nothing is ever used as a format string, so text from a peer or a file is safe to
// log. Control characters in a message are escaped so one entry stays one line.
// Secrets (passwords, keys, session tokens) must never be passed here.

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { Error = 0, Warning = 1, Notice = 2, Info = 3, Debug = 4 };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view message)>;

    // Entries above `level` are dropped (default Info). Thread-safe.
    static void setLevel(LogLevel level);
    static LogLevel level();
    static bool enabled(LogLevel level) { return level <= Log::level(); }
    // Also send entries to syslog under `ident` (kept by the caller as a literal or static).
    static void enableSyslog(const char* ident);
    static void disableSyslog();
    static void setStderr(bool on);
    // An extra receiver of every entry that passes the level (tests use it to see what was
    // logged); it is called under the log's lock, so it must not log itself. Pass an empty
    // function to remove it.
    static void setSink(Sink sink);

    static void write(LogLevel level, std::string_view message);

    template <class... Args>
    static void error(const Args&... args) {
        emit(LogLevel::Error, args...);
    }
    template <class... Args>
    static void warning(const Args&... args) {
        emit(LogLevel::Warning, args...);
    }
    template <class... Args>
    static void notice(const Args&... args) {
        emit(LogLevel::Notice, args...);
    }
    template <class... Args>
    static void info(const Args&... args) {
        emit(LogLevel::Info, args...);
    }
    template <class... Args>
    static void debug(const Args&... args) {
        emit(LogLevel::Debug, args...);
    }

private:
    template <class... Args>
    static void emit(LogLevel level, const Args&... args) {
        if (!enabled(level)) return;
        std::ostringstream out;
        (out << ... << args);
        write(level, out.str());
    }
};

}  // namespace platform
