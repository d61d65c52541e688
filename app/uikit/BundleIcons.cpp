#include "uikit/BundleIcons.h"

#include "uikit/BundleImages.h"

#include "foundation/FileIO.h"
#include "foundation/ResourceLocator.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <filesystem>
#include <optional>

namespace etrade {

namespace {

// The sizes drawn ahead: a tree row's, a toolbar's, and each of them twice for dense screens.
constexpr int kDrawnSizes[] = {16, 20, 24, 32, 40, 48};

std::optional<std::filesystem::path> svgPath(const QString& name) {
    const std::string text = name.toStdString();
    if (!name.contains(QLatin1Char('.'))) return platform::ResourceLocator::path(text, "svg");
    if (name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return platform::ResourceLocator::path(text);
    return std::nullopt;
}

QIcon drawnIcon(const std::filesystem::path& path) {
    const auto bytes = platform::FileIO::readFile(path, BundleIcons::kMaxSvgBytes);
    if (!bytes || bytes->empty()) return {};
    QSvgRenderer renderer(
        QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
    if (!renderer.isValid()) return {};
    QIcon icon;
    for (int size : kDrawnSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon BundleIcons::named(const QString& name) {
    if (const auto path = svgPath(name)) {
        QIcon icon = drawnIcon(*path);
        if (!icon.isNull()) return icon;
    }
    const QImage image = BundleImages::named(name);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace etrade
