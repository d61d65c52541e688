#include "quoteviews/WatchListNotice.h"

#include "ui/Alert.h"
#include "uikit/UiText.h"

#include <QString>

namespace etrade {

void WatchListNotice::show(bool added, const std::string& name, const std::string& code, QWidget* parent) {
    const QString text = (added ? QStringLiteral("%1(%2)已成功加入自选股") : QStringLiteral("%1(%2)已存在自选股中"))
                             .arg(uitext::fromUtf8(name), uitext::fromUtf8(code));
    if (added)
        platform::ui::Alert::inform(text, parent);
    else
        platform::ui::Alert::show(text, false, parent);
}

}  // namespace etrade
