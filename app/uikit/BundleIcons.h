#pragma once

#include <QIcon>
#include <QString>

#include <cstddef>

namespace etrade {

// Icons shipped with the program, found by name among the resources: "<name>.svg", drawn
// sharp at each size a view asks for, else the bundle image of that name (BundleImages). A
// missing, oversized or unreadable file gives a null icon; nothing fails.
class BundleIcons {
public:
    // Larger drawings are not read: ours are a few hundred bytes.
    static constexpr std::size_t kMaxSvgBytes = 64 * 1024;

    static QIcon named(const QString& name);
};

}  // namespace etrade
