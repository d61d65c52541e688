#include "uikit/QorNSViewEx.h"

#include <QWidget>

namespace etrade {

namespace QorNSViewEx {
namespace {

bool adopt(QWidget* parent, QWidget* child) {
    if (!parent || !child || child == parent) {
        return false;
    }
    if (child->parentWidget() != parent) {
        const bool hidden = child->isHidden();
        child->setParent(parent);
        if (!hidden) {
            child->show();
        }
    }
    return true;
}

bool isSibling(QWidget* parent, QWidget* child, QWidget* relaview) {
    return relaview && relaview != child && relaview->parentWidget() == parent;
}

}  // namespace

void bringSubviewToFront(QWidget* parent, QWidget* child) { bringSubviewToFront(parent, child, nullptr); }

void sendSubviewToBack(QWidget* parent, QWidget* child) { sendSubviewToBack(parent, child, nullptr); }

void bringSubviewToFront(QWidget* parent, QWidget* child, QWidget* relaview) {
    if (!adopt(parent, child)) {
        return;
    }
    if (!isSibling(parent, child, relaview)) {
        child->raise();
        return;
    }
    // Qt only stacks under a sibling: put the child under it, then it under the child.
    child->stackUnder(relaview);
    relaview->stackUnder(child);
}

void sendSubviewToBack(QWidget* parent, QWidget* child, QWidget* relaview) {
    if (!adopt(parent, child)) {
        return;
    }
    if (!isSibling(parent, child, relaview)) {
        child->lower();
        return;
    }
    child->stackUnder(relaview);
}

}  // namespace QorNSViewEx

}  // namespace etrade
