#pragma once
// Whole-file reads for the document classes.

#include <string>

namespace xmlfile {

// The whole file; false when it cannot be opened, its length cannot be taken, it is larger
// than an int can count, or fewer bytes than its length could be read.
bool ReadAll(const char* lpszPath, std::string& out);

}  // namespace xmlfile
