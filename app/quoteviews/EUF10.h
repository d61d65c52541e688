#pragma once
// The company-data page: up to sixteen section tabs in two centred rows of eight, and the
// chosen section's text below them, its tables' columns lined up by measure (F10TextLayout).
// Opening a stock asks for its section list; the list answer lays out the tabs and asks for
// the first section's text; an empty list clears the tabs and says the security has no
// company data. Space and delete step through the sections, Esc goes back, F5 opens the
// stock's intraday page.

#include "quote/RequestCodes.h"
#include "records/F10Title_Unit.h"
#include "shell/MainViewPanes.h"

#include <QLabel>
#include <QTextEdit>
#include <array>
#include <vector>

namespace etrade {

class EUF10 final : public CompanyDataPane {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 16;
    static constexpr std::int32_t kListFunc = hqfunc::kF10Sections;
    static constexpr std::int32_t kTextFunc = hqfunc::kF10Text;

    EUF10(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    QRectF viewRect;
    std::vector<F10Title_Unit> titleValue;
    std::int32_t selectIndex = -1;
    std::string textValue;

    void getF10Data(const std::string& code, std::int32_t setcode, std::int32_t reloadFlag) override;
    using CompanyDataPane::OnReceiveData;
    void OnReceiveData(std::int32_t funcCode, std::int32_t reqIndex, const HqResultData& hqResult) override;
    void layoutTitle();
    void dealSelectedTitleChange(std::int32_t n);
    void dealKeyBoardEvent(QKeyEvent* event) override;
    // The tab under a point in the view's bottom-up coordinates, or -1.
    std::int32_t tabAt(QPointF p) const;

    QLabel* tab(int i) const { return titleArray_[static_cast<std::size_t>(i)]; }
    QString shownText() const { return textView_->toPlainText(); }
    const QTextDocument* shownDocument() const { return textView_->document(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void send(const Bytes& body);
    void requestSection(std::int32_t s);
    void colourTabs();

    std::array<QLabel*, kMaxTabs> titleArray_{};
    QTextEdit* textView_ = nullptr;
};

}  // namespace etrade
