#pragma once
// The files a hosted page may name: paths inside the unpacked "home" folder only.

#include <filesystem>
#include <optional>
#include <string>

namespace etrade {

class WebHomeFolder {
public:
    explicit WebHomeFolder(std::filesystem::path home) : home_(std::move(home)) {}

    const std::filesystem::path& path() const { return home_; }
    // The full path of a page's relative name; none for an empty or absolute name, or one
    // that leads out of the folder ("..", or a link pointing elsewhere).
    std::optional<std::filesystem::path> resolve(const std::string& localFile) const;
    // Whether the path lies inside the folder, links followed.
    bool contains(const std::filesystem::path& path) const;
    // A resolved path as the session bridge's transfers name it: relative to the working
    // folder "tmp"; none for a path outside it, or the folder itself.
    std::optional<std::string> transferPath(const std::filesystem::path& full) const;

private:
    std::filesystem::path home_;
};

}  // namespace etrade
