#include "uikit/customTextFieldFormatter.h"

namespace etrade {

customTextFieldFormatter::customTextFieldFormatter(QObject* parent) : QValidator(parent) {}

bool customTextFieldFormatter::getObjectValue(QString& value, const QString& string) const {
    value = string;
    return true;
}

bool customTextFieldFormatter::isPartialStringValid(const QString& partial) { return check(partial, dotNum_); }

bool customTextFieldFormatter::check(const QString& partial, bool& dotNum) const {
    dotNum = false;
    if (partial.isEmpty()) {
        return true;
    }
    if (partial.size() > maxLength_) {
        return false;
    }
    int decimals = 0;
    for (const QChar c : partial) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            if (dotNum && maxDecimals_ >= 0 && ++decimals > maxDecimals_) return false;
            continue;
        }
        if (u == u'.' && showDot_ && !dotNum) {
            dotNum = true;
            continue;
        }
        const bool asciiLetter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (asciiLetter && showalpha_) {
            continue;
        }
        return false;
    }
    return true;
}

QValidator::State customTextFieldFormatter::validate(QString& input, int&) const {
    bool sawDot = false;  // the working flag of this one check
    if (check(input, sawDot)) return Acceptable;
    // Kept as typed, not taken as a number: the page refuses it in words.
    return keepsTyped_ && input.size() <= maxLength_ ? Intermediate : Invalid;
}

}  // namespace etrade
