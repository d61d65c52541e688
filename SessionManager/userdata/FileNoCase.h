#pragma once
// File lookups that ignore ASCII case, for files that another system may have written in a
// different spelling ("ZOZ.blk" for "zoz.blk"): the folder is scanned and names compared
// with ASCII case folding. Stateless; a folder that cannot be read holds no names.

#include <string>
#include <vector>

namespace userdata {

// The name in `dir` equal to `name`: that exact spelling when it exists, else the first
// spelling (in byte order) equal without regard to case; empty when there is none.
std::string FindFileNoCase(const std::string& dir, const std::string& name);
// Every regular file of `dir` whose name equals `name` without regard to case, in byte order.
std::vector<std::string> ListFilesNoCase(const std::string& dir, const std::string& name);

}  // namespace userdata
