/*
 * Walks argv once against a table of options and keeps each match with its values, in order, for
 * the tool to read. The first argument that does not fit ends the walk with a status to exit with.
 * A tool then checks the values itself, with number() for numeric ones, and can report a bad one
 * through refuse().
 */
#include "loopbackio/ToolArguments.h"

#include <cstdio>
#include <cstdlib>

namespace loopback {

ToolArguments::ToolArguments(std::string tool, std::string usage, std::vector<Option> options)
    : tool_(std::move(tool)), usage_(std::move(usage)), options_(std::move(options)) {}

std::optional<int> ToolArguments::parse(int argc, const char* const* argv) {
    given_.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage_.c_str(), stdout);
            std::fflush(stdout);
            return 0;
        }
        const Option* option = nullptr;
        for (const Option& o : options_)
            if (o.name == argument) option = &o;
        if (!option) return refuse("unknown argument '" + argument + "'");
        // For "tool --port", argc is 2 and i is 1, so 0 values remain and the option is refused.
        // Values are taken as they stand, even when they look like options.
        if (argc - 1 - i < option->values)
            return refuse(argument + " wants " + std::to_string(option->values) +
                          (option->values == 1 ? " value" : " values"));
        Given g{argument, {}};
        for (int k = 0; k < option->values; ++k) g.values.emplace_back(argv[++i]);
        given_.push_back(std::move(g));
    }
    return std::nullopt;
}

int ToolArguments::refuse(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n%s", tool_.c_str(), message.c_str(), usage_.c_str());
    return kRefused;
}

std::optional<long> ToolArguments::number(const std::string& text, long low, long high) {
    // Digits only: strtol would also take blanks, a sign or a number that overflows.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // At most 18 digits get here, which a 64-bit long holds.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace loopback
