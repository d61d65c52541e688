#pragma once
// The command line of a loopback tool: options, each followed by a fixed number of values.
// "--help" prints the usage on standard output and ends the tool with status 0; an argument
// the tool does not know, or an option short of its values, is refused with a message naming
// it and the usage on standard error, and status 2. A tool reads what was given in order and
// refuses a value it cannot take the same way.

#include <optional>
#include <string>
#include <vector>

namespace loopback {

class ToolArguments {
public:
    struct Option {
        std::string name;  // "--port"
        int values = 0;  // how many arguments follow it
    };
    struct Given {
        std::string name;
        std::vector<std::string> values;
    };
    // The status of a refused command line.
    static constexpr int kRefused = 2;

    // `usage`: the whole text --help prints, ending in a line end.
    ToolArguments(std::string tool, std::string usage, std::vector<Option> options);

    // Reads argv: none when the tool may run on what was given, else the status it ends with
    // (after --help, or after a refusal).
    std::optional<int> parse(int argc, const char* const* argv);
    const std::vector<Given>& given() const { return given_; }
    // "tool: message" and the usage on standard error; answers kRefused.
    int refuse(const std::string& message) const;
    // Decimal digits naming a number from `low` to `high` (not negative); none for anything else.
    static std::optional<long> number(const std::string& text, long low, long high);

private:
    std::string tool_;
    std::string usage_;
    std::vector<Option> options_;
    std::vector<Given> given_;
};

}  // namespace loopback
