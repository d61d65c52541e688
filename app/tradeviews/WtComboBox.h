#pragma once
// A combo box whose entries come from its page when the list opens, so the list always
// follows the page's current state; the shown title stays as the page set it.

#include "uikit/CustonTextField.h"

#include <functional>
#include <string>
#include <vector>

namespace etrade {

class WtComboBox : public CustonComboBox {
    Q_OBJECT
public:
    using ItemSource = std::function<std::vector<std::string>()>;
    using CustonComboBox::CustonComboBox;

    void setItemSource(ItemSource source) { source_ = std::move(source); }
    // Refills the entries from the source, keeping the shown title.
    void reloadItems();
    void showPopup() override;

private:
    ItemSource source_;
};

}  // namespace etrade
