#pragma once
// Whole files as text for tests that set up a file or look at what the code under test
// wrote: bytes as they are, no line-end or code-page handling.

#include <filesystem>
#include <string>

namespace platform::test {

// The file's bytes; empty when it is missing or cannot be read.
std::string readFile(const std::filesystem::path& path);

// Makes the file hold exactly these bytes (created or truncated); false when it cannot.
bool writeFile(const std::filesystem::path& path, const std::string& text);

}  // namespace platform::test
