#pragma once
// The keyboard search pane: the typed text above a list of matching functions and securities
// from the hub's code tables. The arrows move the highlight (wrapping at either end), Return
// or Enter opens the highlighted result through the page dispatchers and closes the pane
// when there is nothing to open. The highlight follows the list's own rows, which scroll to
// keep it in sight. A stock-picking answer (4616) sent under the pane's window index
// replaces the list with the stocks it names. Its ground and text follow the appearance.

#include "quoteviews/MouseDelegate.h"

#include "records/HqResultData.h"
#include "records/ProcessInfo.h"
#include "shell/MainViewPanes.h"

#include <QLabel>
#include <QPainter>
#include <vector>

namespace etrade {

class EuTableView;

class EUKey final : public KeyboardSearchPane, public MouseDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    enum Column { kCode, kName, kColumnCount };

    EUKey(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    std::vector<ProcessInfo> m_keyData;
    std::int32_t selectIndex = -1;

    void setText(const QString& text) { textField_->setText(text); }
    QString text() const { return textField_->text(); }
    void searchTheStock() override;
    // Empties the text and the list.
    void clear();

    // KeyboardSearchPane: the main view types into the pane through these.
    std::string searchText() const override { return text().toStdString(); }
    void setSearchText(const std::string& text) override { setText(QString::fromStdString(text)); }
    void clearResults() override;

    void dealKeyBoardEvent(QKeyEvent* event) override;
    void moveHighlight(int step);
    void openResult(int row);

    // Stock-picking answers; the pane sends no request of its own.
    using KeyboardSearchPane::OnReceiveData;
    void OnReceiveData(std::int32_t funcCode, std::int32_t reqIndex, const HqResultData& hqResult) override;

    QString cellText(int row, int column) const;
    // The light appearance's rows are red, the chosen one white on a blue bar; the dark one's
    // take the palette's text, and its highlight and highlighted text for the chosen row.
    QColor textColour(int row) const;
    QColor barColour() const;
    EuTableView* myTableView() const { return table_; }

    // MouseDelegate
    void OnMouseWheel(bool) override {}
    void singleClick(EuTableView& table, int row) override;
    void doubleClick(EuTableView& table, int row) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // White in the light appearance; in the dark one the application palette's ground.
    QColor ground() const;
    void colourText();
    void paintBar(QPainter& painter) const;
    void paintFrame(QPainter& painter) const;
    class Model;
    void reload();
    void showSelection();

    QLabel* textField_ = nullptr;
    EuTableView* table_ = nullptr;
    Model* model_ = nullptr;
};

}  // namespace etrade
