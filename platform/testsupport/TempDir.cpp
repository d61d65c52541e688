/*
 * Makes a uniquely named folder in the constructor, puts files into it on request and deletes the
 * whole tree in the destructor. Failing to make the folder or a file throws, while failing to
 * delete is ignored.
 */
#include "testsupport/TempDir.h"

#include "testsupport/FileText.h"

#include <stdlib.h>

#include <stdexcept>
#include <vector>

namespace platform::test {

namespace {

std::filesystem::path temporaryRoot() {
    std::error_code error;
    std::filesystem::path root = std::filesystem::temp_directory_path(error);  // honours TMPDIR
    return error || root.empty() ? std::filesystem::path("/tmp") : root;
}

}  // namespace

TempDir::TempDir(const std::string& label) {
    std::string pattern = (temporaryRoot() / ("etrade-" + label + "-XXXXXX")).string();
    // mkdtemp() replaces the X's in place, so it needs a writable copy that ends in a zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = name.data();
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    if (!writeFile(file, bytes)) throw std::runtime_error("cannot write " + file.string());
    return file;
}

TempDir::~TempDir() {
    // Taking the error_code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace platform::test
