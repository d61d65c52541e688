#pragma once
// Where the keys go after a field's text is refused: to that field, with its whole text
// chosen, so that what the trader types next takes the refused text's place instead of being
// added to it. Main thread only.

class QLineEdit;

namespace etrade {

class FieldChoice {
public:
    // Gives the field the keys when its window shows it, and chooses its text if it has them.
    static void focusAndChoose(QLineEdit* field);
};

}  // namespace etrade
