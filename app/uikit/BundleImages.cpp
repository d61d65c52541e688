#include "uikit/BundleImages.h"

#include "foundation/ResourceLocator.h"

#include <QImageReader>
#include <QLatin1String>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace etrade {

namespace {

// A ".png" is read as PNG outright: left to guess, the reader first asks every installed
// image-format plugin, loading each (and its libraries) into the process. A file that is not
// what its name says is still read by its contents.
QImage decodeBundleImage(const QString& file) {
    if (file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (!image.isNull()) return image;
    }
    return QImage(file);
}

}  // namespace

QImage BundleImages::named(const QString& name) {
    const std::string text = name.toStdString();
    std::optional<std::filesystem::path> path;
    if (!name.contains(QLatin1Char('.'))) {
        path = platform::ResourceLocator::path(text, "png");
    }
    if (!path) {
        path = platform::ResourceLocator::path(text);
    }
    if (!path) {
        return {};
    }
    // Every header cell and column asks for the same few pictures: each file is decoded once
    // and its copies share the pixels. Keyed by the file found, so a changed resource root
    // never answers with another folder's picture.
    static std::mutex mutex;
    static std::map<std::filesystem::path, QImage> decoded;
    std::lock_guard lock(mutex);
    if (const auto it = decoded.find(*path); it != decoded.end()) {
        return it->second;
    }
    QImage image = decodeBundleImage(QString::fromStdString(path->string()));
    if (!image.isNull()) {
        decoded.emplace(*path, image);
    }
    return image;
}

}  // namespace etrade
