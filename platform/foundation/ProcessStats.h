#pragma once
// The running process's own figures, as the kernel reports them: how long ago it started and
// how much of its memory is resident. They let the program and its benches report start-up
// time and memory on the command line.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

class ProcessStats {
public:
    // Milliseconds since the kernel started this process (its exec, dynamic loading included),
    // or nothing where the figures cannot be read. Resolution is the kernel's clock tick.
    static std::optional<double> ageMilliseconds();
    // Resident set size in bytes, or nothing where it cannot be read.
    static std::optional<std::uint64_t> residentBytes();

    // The parsers behind them, for the text of /proc/self/status and /proc/self/stat.
    static std::optional<std::uint64_t> parseResidentBytes(std::string_view statusText);
    // The start time field, in clock ticks since boot.
    static std::optional<std::uint64_t> parseStartTicks(std::string_view statText);
};

}  // namespace platform
