/*
 * Converts frames measured from the parent's bottom-left corner into Qt geometry and keeps them
 * true when the parent changes height. place() stores the frame as a dynamic property of the
 * child, hooks a watcher onto the parent and sets the geometry; on each resize the watcher reads
 * the property back and converts it with the new height. The state lives on the widgets
 * themselves, so it goes when they are destroyed.
 */
#include "ui/BottomLeftFrame.h"

#include <QEvent>
#include <QObject>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace platform::ui {
namespace {

constexpr const char* kFrameProperty = "platform.ui.bottomLeftFrame";
// Set when place() itself did the hiding, so a later frame with a size does not show a child
// hidden by someone else.
constexpr const char* kHiddenProperty = "platform.ui.hiddenByFrame";
constexpr const char* kWatcherName = "platform.ui.bottomLeftFrameWatcher";

// Lives as a child of the parent and places the framed children again when it resizes.
class ParentResizeWatcher final : public QObject {
public:
    explicit ParentResizeWatcher(QWidget* parent) : QObject(parent) {
        setObjectName(QString::fromLatin1(kWatcherName));
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* parent = static_cast<QWidget*>(watched);
            for (QObject* child : parent->children()) {
                auto* widget = qobject_cast<QWidget*>(child);
                if (!widget) continue;
                if (const auto frame = BottomLeftFrame::frameOf(widget))
                    widget->setGeometry(BottomLeftFrame::toQt(*frame, parent->height()));
            }
        }
        // The event is passed on, so the parent still handles its own resize.
        return false;
    }
};

void watchParent(QWidget* parent) {
    // The name identifies the watcher, as the class declares no meta-object of its own. Placing
    // many children in one parent therefore installs one filter.
    if (parent->findChild<ParentResizeWatcher*>(QString::fromLatin1(kWatcherName), Qt::FindDirectChildrenOnly)) return;
    new ParentResizeWatcher(parent);
}

}  // namespace

QRect BottomLeftFrame::toQt(const QRectF& frame, double parentHeight) {
    // A frame with y 10 and height 20 in a parent 100 high gets top 70.
    const double top = parentHeight - (frame.y() + frame.height());
    return {static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(top)),
            static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height()))};
}

void BottomLeftFrame::place(QWidget* child, const QRectF& frame) {
    if (!child) return;
    child->setProperty(kFrameProperty, frame);
    QWidget* parent = child->parentWidget();
    if (parent) watchParent(parent);
    child->setGeometry(toQt(frame, parent ? parent->height() : 0));
    if (frame.isEmpty()) {
        // isHidden() reads the child's own flag, so a child whose parent is not on screen yet
        // still counts as shown and is marked.
        if (!child->isHidden()) {
            child->hide();
            child->setProperty(kHiddenProperty, true);
        }
    } else if (hiddenByFrame(child)) {
        child->setProperty(kHiddenProperty, false);
        child->show();
    }
}

std::optional<QRectF> BottomLeftFrame::frameOf(const QWidget* child) {
    const QVariant v = child ? child->property(kFrameProperty) : QVariant();
    if (!v.isValid()) return std::nullopt;
    return v.toRectF();
}

bool BottomLeftFrame::hiddenByFrame(const QWidget* child) { return child && child->property(kHiddenProperty).toBool(); }

}  // namespace platform::ui
