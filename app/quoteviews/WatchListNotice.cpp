#include "quoteviews/WatchListNotice.h"

#include "ui/Alert.h"
#include "uikit/UiText.h"

#include <QString>

namespace etrade {

void WatchListNotice::show(ZozAdd result, const std::string& name, const std::string& code, QWidget* parent) {
    // A failed save has had its one message already: a success here would contradict it.
    if (result == ZozAdd::Unsaved) return;
    const bool added = result == ZozAdd::Added;
    const QString text = (added ? QStringLiteral("%1(%2)已成功加入自选股") : QStringLiteral("%1(%2)已存在自选股中"))
                             .arg(uitext::fromUtf8(name), uitext::fromUtf8(code));
    if (added)
        platform::ui::Alert::inform(text, parent);
    else
        platform::ui::Alert::show(text, false, parent);
}

}  // namespace etrade
