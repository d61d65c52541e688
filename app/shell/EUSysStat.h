#pragma once
// The system status pane: which program this is and to which quote and trade servers it
// is connected, as a two-column table of five rows read when it is reloaded, and a close
// button. Return, Escape and keypad Enter close it too.

#include "shell/showBodyDelegate.h"

#include "uikit/EUBase.h"
#include "uikit/WeakDelegate.h"

#include <QStringList>

class QPushButton;
class QTableWidget;

namespace etrade {

class EUSysStat : public EUBase {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;

    EUSysStat(EGetData* theData, const QRectF& frame, QWidget* parent = nullptr);

    QTableWidget* myTableView = nullptr;
    QPushButton* cancelButton = nullptr;
    const QStringList titleArray;

    showBodyDelegate* showDelegate() const { return showDelegate_.get(); }
    void setShowDelegate(showBodyDelegate* d) { showDelegate_ = d; }

    // The cell of column "name" or "value"; empty beyond the rows and for other columns.
    QString objectValue(const QString& column, int row) const;
    // Reads every value again.
    void reloadData();
    void cancelButtonClick();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addColumn(const QString& identifier, const QString& title, int width);
    QString valueOfRow(int row) const;

    DelegateRef<showBodyDelegate> showDelegate_;
};

}  // namespace etrade
