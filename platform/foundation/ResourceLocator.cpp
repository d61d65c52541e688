#include "foundation/ResourceLocator.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

namespace {

// The folder the build names (the source tree's); without one, "resources" in the working folder.
#ifdef ETRADE_RESOURCE_DIR
constexpr char kBuiltInRoot[] = ETRADE_RESOURCE_DIR;
#else
constexpr char kBuiltInRoot[] = "resources";
#endif

std::mutex g_mutex;
std::filesystem::path g_override;

bool isPlainName(const std::string& n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

}  // namespace

std::filesystem::path ResourceLocator::root() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.empty()) return g_override;
    }
    if (const char* env = std::getenv("ETRADE_RESOURCES"); env && *env) return env;
    return kBuiltInRoot;
}

void ResourceLocator::setRoot(const std::filesystem::path& root) {
    std::lock_guard lock(g_mutex);
    g_override = root;
}

std::optional<std::filesystem::path> ResourceLocator::path(std::string_view name, std::string_view type) {
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    if (!isPlainName(file)) return std::nullopt;

    auto base = root();
    std::error_code ec;
    auto direct = base / file;
    if (std::filesystem::is_regular_file(direct, ec)) return direct;

    std::filesystem::recursive_directory_iterator it(base, std::filesystem::directory_options::skip_permission_denied,
                                                     ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() > 4) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().filename() == file && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

}  // namespace platform
