#pragma once

#include <QString>
#include <QValidator>

namespace etrade {

// Input filter for number fields: digits, optionally one decimal point and optionally ASCII
// letters, up to maxLength UTF-16 code units. Every edit is checked on the whole text it
// would produce; a refused edit leaves the field as it was. A field whose number becomes a
// value (a price, a quantity, an amount) keeps what was typed instead: a dropped key would
// make another number of "1e5" or "-5" without a word, so such text stays in the field for
// its page to refuse in words; only the length stays a hard limit.
class customTextFieldFormatter : public QValidator {
    Q_OBJECT
public:
    explicit customTextFieldFormatter(QObject* parent = nullptr);

    int maxLength() const { return maxLength_; }
    void setMaxLength(int value) { maxLength_ = value; }
    bool showDot() const { return showDot_; }
    void setShowDot(bool value) { showDot_ = value; }
    bool showalpha() const { return showalpha_; }
    void setShowalpha(bool value) { showalpha_ = value; }
    bool dotNum() const { return dotNum_; }
    // Digits allowed after the decimal point; below 0 for any number.
    void setMaxDecimals(int value) { maxDecimals_ = value; }
    void setKeepsTyped(bool value) { keepsTyped_ = value; }

    // The object value is the text itself.
    QString stringForObjectValue(const QString& value) const { return value; }
    bool getObjectValue(QString& value, const QString& string) const;

    bool isPartialStringValid(const QString& partial);

    State validate(QString& input, int& pos) const override;

private:
    bool check(const QString& partial, bool& dotNum) const;

    int maxLength_ = 100;
    bool showDot_ = false;
    bool showalpha_ = false;
    bool dotNum_ = false;
    int maxDecimals_ = -1;
    bool keepsTyped_ = false;
};

}  // namespace etrade
