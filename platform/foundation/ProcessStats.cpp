/*
 * Reads two procfs texts of the calling process and turns one field of each into a number. Reading
 * and parsing are separate, so the parsers work on whatever text they are handed. An unreadable
 * file, a missing field or a malformed number comes back as an empty optional.
 */
#include "foundation/ProcessStats.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Small procfs files only: anything longer is not what the kernel writes there.
constexpr std::size_t kMaxProcText = 64 * 1024;

std::optional<std::string> readProcText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[4096];
    // The last, short chunk makes read() fail yet leaves its length in gcount(), so the second
    // test keeps the tail; the next read gets nothing and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxProcText) return std::nullopt;
    }
    return text;
}

// Takes the leading digits and ignores what follows them, so callers cut out the field first;
// empty text or a value beyond 64 bits gives nothing.
std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr == text.data()) return std::nullopt;
    return value;
}

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

}  // namespace

std::optional<std::uint64_t> ProcessStats::parseResidentBytes(std::string_view statusText) {
    constexpr std::string_view kKey = "VmRSS:";
    std::size_t at = 0;
    while (at < statusText.size()) {
        const std::size_t lineEnd = std::min(statusText.find('\n', at), statusText.size());
        std::string_view line = statusText.substr(at, lineEnd - at);
        at = lineEnd + 1;
        if (line.substr(0, kKey.size()) != kKey) continue;
        line = skipBlanks(line.substr(kKey.size()));
        const std::size_t digits = line.find_first_not_of("0123456789");
        const auto kib = parseUnsigned(line.substr(0, digits));
        // When the line ends in digits, `digits` is npos; the min keeps substr() from throwing,
        // and the missing unit is then refused. A line with "2048 kB" gives 2048 * 1024 = 2097152
        // bytes.
        if (!kib || skipBlanks(line.substr(std::min(digits, line.size()))) != "kB") return std::nullopt;
        if (*kib > UINT64_MAX / 1024) return std::nullopt;
        return *kib * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ProcessStats::parseStartTicks(std::string_view statText) {
    // The command name in parentheses may hold blanks and parentheses of its own: the
    // fields that follow start after the last ')'.
    const std::size_t close = statText.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = statText.substr(close + 1);
    // The state is field 3; the start time is field 22.
    constexpr int kFieldsBefore = 22 - 3;
    // Each pass drops one field, so 19 passes remove fields 3 to 21 and leave `rest` at the blank
    // before field 22.
    for (int i = 0; i < kFieldsBefore; ++i) {
        rest = skipBlanks(rest);
        const std::size_t end = rest.find(' ');
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end);
    }
    rest = skipBlanks(rest);
    return parseUnsigned(rest.substr(0, rest.find_first_of(" \n")));
}

std::optional<double> ProcessStats::ageMilliseconds() {
    const auto text = readProcText("/proc/self/stat");
    const auto ticks = text ? parseStartTicks(*text) : std::nullopt;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ticks || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    // Both times count from boot, suspend included, so their difference is the age: 500 ticks at
    // 100 per second are 5000 ms, and at 7250 ms since boot the result is 2250.
    return nowMs - static_cast<double>(*ticks) * 1000.0 / static_cast<double>(perSecond);
}

std::optional<std::uint64_t> ProcessStats::residentBytes() {
    const auto text = readProcText("/proc/self/status");
    return text ? parseResidentBytes(*text) : std::nullopt;
}

}  // namespace platform
