#include "ui/ControlTags.h"

#include <QVariant>
#include <QWidget>

namespace platform::ui {
namespace {

constexpr const char* kTagProperty = "platform.ui.tag";

}  // namespace

void ControlTags::setTag(QWidget* control, int tag) {
    if (control) control->setProperty(kTagProperty, tag);
}

int ControlTags::tag(const QWidget* control) { return control ? control->property(kTagProperty).toInt() : 0; }

QWidget* ControlTags::viewWithTag(QWidget* root, int tag) {
    if (!root) return nullptr;
    if (ControlTags::tag(root) == tag) return root;
    for (QObject* child : root->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (QWidget* found = viewWithTag(widget, tag)) return found;
        }
    }
    return nullptr;
}

}  // namespace platform::ui
