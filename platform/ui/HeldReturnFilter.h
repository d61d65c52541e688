#pragma once

#include <QObject>

class QCoreApplication;

namespace platform::ui {

// A held Return or Enter acts once. The system repeats a held key as pairs of a release and a
// press. Qt marks a pair as a repeat only when it finds the press already queued behind the
// release, which a busy program can miss; then the release acts as if the key had come up, a
// box it opens takes the next press as its answer, and a confirmation the user never saw is
// confirmed. A repeat's press carries the very time stamp of the release before it, so such a
// press, like every press Qt marks as a repeat, is dropped before any widget sees it. Releases
// pass: a field acting on its key's release then acts once, when the key is really up.
class HeldReturnFilter : public QObject {
public:
    // Watches every event of the application for as long as it lives.
    explicit HeldReturnFilter(QCoreApplication& app);
    ~HeldReturnFilter() override;

    HeldReturnFilter(const HeldReturnFilter&) = delete;
    HeldReturnFilter& operator=(const HeldReturnFilter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoreApplication& app_;
    int lastReleasedKey_ = 0;
    // 0 when the last release carried no stamp, as events a program makes itself do.
    unsigned long lastReleaseStamp_ = 0;
};

}  // namespace platform::ui
