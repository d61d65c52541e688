#pragma once
// Stand-ins for the status, settings and fast order windows' controllers until those
// windows exist. They keep the state the delegate sets, report back as the real ones do and
// show in words what the window will hold.

#include "shell/ShellWindows.h"
#include "shell/showBodyDelegate.h"

#include "uikit/WeakDelegate.h"

#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;

namespace etrade {

class EGetData;
class ShellWindow;

class PlaceholderSheetController final : public SheetWindowControl {
public:
    enum class Kind { Status, Settings };

    PlaceholderSheetController(ShellWindow* window, EGetData* data, Kind kind);
    ~PlaceholderSheetController() override;

    void setShowDelegate(showBodyDelegate* delegate) override { delegate_ = delegate; }
    void refreshContent() override {}

private:
    QPointer<ShellWindow> window_;
    DelegateRef<showBodyDelegate> delegate_;
    Kind kind_;
};

class PlaceholderFastOrderController final : public FastOrderControl {
public:
    PlaceholderFastOrderController(ShellWindow* window, EGetData* data);
    ~PlaceholderFastOrderController() override;

    void setShowDelegate(showBodyDelegate* delegate) override { delegate_ = delegate; }
    void setOperProcessDelegate(OperProcessDelegate*) override {}
    void cleanscreen() override;
    void setNtag(std::int32_t tag) override { ntag_ = tag; }
    void dealBorS() override;
    void ResetFrame() override {}
    void setCodeText(const std::string& code) override;
    std::string codeText() const override;
    void EnableGpCode() override;
    void DisableGpCode() override;
    bool codeEditable() const override;
    void setPriceText(const std::string& price) override;
    std::string priceText() const override;
    void setM_bprePriceflag(bool preset) override { prePrice_ = preset; }
    void onviewWillAppear() override {}

    bool prePriceFlag() const { return prePrice_; }

private:
    QPointer<ShellWindow> window_;
    DelegateRef<showBodyDelegate> delegate_;
    std::int32_t ntag_ = 0;
    bool prePrice_ = false;
    QLabel* kind_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* price_ = nullptr;
};

}  // namespace etrade
