#pragma once
// A fresh folder under the temporary folder ($TMPDIR, else /tmp) for one test, removed with
// everything in it afterwards.

#include <filesystem>
#include <string>

namespace platform::test {

class TempDir {
public:
    // The folder's name starts with "etrade-<label>-".
    explicit TempDir(const std::string& label = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Makes the file `name` (and the folders on its way) hold exactly these bytes; its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace platform::test
