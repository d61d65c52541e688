#pragma once

class QWidget;

namespace platform::ui {

// Numbers that controls carry so that their owner finds them again (a button by the page
// it opens, a field by the error it belongs to). A control without a tag has tag 0.
class ControlTags {
public:
    static void setTag(QWidget* control, int tag);
    static int tag(const QWidget* control);
    // The root itself or the first of its descendants (depth first, in child order) with the
    // tag; null when none has it.
    static QWidget* viewWithTag(QWidget* root, int tag);
};

}  // namespace platform::ui
