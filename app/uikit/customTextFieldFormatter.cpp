#include "uikit/customTextFieldFormatter.h"

namespace etrade {

customTextFieldFormatter::customTextFieldFormatter(QObject* parent) : QValidator(parent) {}

bool customTextFieldFormatter::getObjectValue(QString& value, const QString& string) const {
    value = string;
    return true;
}

bool customTextFieldFormatter::isPartialStringValid(const QString& partial) {
    return check(partial, maxLength_, showDot_, showalpha_, dotNum_);
}

bool customTextFieldFormatter::check(const QString& partial, int maxLength, bool showDot, bool showalpha,
                                     bool& dotNum) {
    dotNum = false;
    if (partial.isEmpty()) {
        return true;
    }
    if (partial.size() > maxLength) {
        return false;
    }
    for (const QChar c : partial) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            continue;
        }
        if (u == u'.' && showDot && !dotNum) {
            dotNum = true;
            continue;
        }
        const bool asciiLetter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (asciiLetter && showalpha) {
            continue;
        }
        return false;
    }
    return true;
}

QValidator::State customTextFieldFormatter::validate(QString& input, int&) const {
    bool sawDot = false;  // the working flag of this one check
    return check(input, maxLength_, showDot_, showalpha_, sawDot) ? Acceptable : Invalid;
}

}  // namespace etrade
