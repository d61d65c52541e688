/*
 * Builds Qt colours, fonts and images from the bridge's Qt-free descriptions and answers its font
 * family question from Qt's font database. It keeps no state, so a call depends only on its
 * arguments and on what Qt and the bridge report at that moment.
 */
#include "shell/SkinLook.h"

#include "bridge/util/QorUtil.h"

#include <QFontDatabase>
#include <QString>

namespace etrade {

bool SkinFontFamilies::HasFamily(const std::string& family) const {
    return QFontDatabase::hasFamily(QString::fromStdString(family));
}

QColor SkinLook::color(const bridge::QorColor& color) {
    QColor result;
    // A channel of 1.2 becomes 1.0 and one of -0.1 becomes 0.0, which keeps the result an ordinary
    // RGB colour.
    result.setRgbF(static_cast<float>(qBound(0.0, color.red, 1.0)), static_cast<float>(qBound(0.0, color.green, 1.0)),
                   static_cast<float>(qBound(0.0, color.blue, 1.0)), static_cast<float>(qBound(0.0, color.alpha, 1.0)));
    return result;
}

QFont SkinLook::font(const bridge::QorFont& font) {
    QFont result = font.family.empty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                       : QFont(QString::fromStdString(font.family));
    // A size of zero or less leaves the font at the size it was created with, as Qt accepts only
    // positive point sizes.
    if (font.size > 0) result.setPointSizeF(font.size);
    result.setBold(font.bold);
    return result;
}

QImage SkinLook::GetQorSkinImg2(const std::string& subFolder, const std::string& name) {
    const std::optional<std::string> path = bridge::QorUtil::GetQorSkinImg2(subFolder, name);
    return path ? QImage(QString::fromStdString(*path)) : QImage();
}

}  // namespace etrade
