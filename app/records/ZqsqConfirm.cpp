#include "records/ZqsqConfirm.h"

namespace etrade {

ZqsqConfirm::ZqsqConfirm(platform::NotificationCenter& center) : m_center(center) {}

std::string ZqsqConfirm::extensionNoticeText() {
    return "1.实时维持担保比例高于145%(含);\n"
           "2.客户信用等级须在C及以上(含);\n"
           "3.合约对应证券必须是标的证券;\n"
           "4.展期时对应合约必须已偿还利息;\n"
           "5.展期申请必须在合约到期日之前15日内发起;\n"
           "6.展期天数为182天。\n";
}

void ZqsqConfirm::ShowInfo() {
    m_text.editable = false;
    m_text.text = extensionNoticeText();
    m_ok.enabled = false;
    m_cancel.enabled = true;
    m_check.on = false;
}

void ZqsqConfirm::ShowQsNotify(const std::string& text) {
    m_ok.enabled = false;
    m_ok.hidden = true;
    m_check.enabled = false;
    m_check.hidden = true;
    m_cancel.title = kPlainButtonTitle;
    m_text.editable = false;
    m_text.text = text;
}

void ZqsqConfirm::changeCheck(bool on) {
    m_check.on = on;
    m_ok.enabled = on;
}

void ZqsqConfirm::doneButtonClick() {
    // A disabled or hidden button cannot confirm, and a second click while the window is
    // closing must not open the query twice.
    if (!m_ok.enabled || m_ok.hidden || m_posted) return;
    m_posted = true;
    closeWindow();
    m_center.post(kNotification, this);
}

void ZqsqConfirm::cancelButtonClick() { closeWindow(); }

void ZqsqConfirm::closeWindow() {
    if (m_host != nullptr) m_host->close();
}

}  // namespace etrade
