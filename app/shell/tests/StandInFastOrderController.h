#pragma once
// A stand-in for the fast order window's controller (the real one builds on the shell, in
// app/tradeviews): it keeps the state the delegate sets, reports back as the real one does
// and shows the code and price it was given.

#include "shell/ShellWindows.h"
#include "shell/showBodyDelegate.h"

#include "uikit/OperProcessDelegate.h"
#include "uikit/WeakDelegate.h"

#include <QPointer>

class QLabel;
class QLineEdit;

namespace etrade {
class EGetData;
class ShellWindow;
}  // namespace etrade

namespace shell_test {

class StandInFastOrderController final : public etrade::FastOrderControl {
public:
    StandInFastOrderController(etrade::ShellWindow* window, etrade::EGetData* data);
    ~StandInFastOrderController() override;

    void setShowDelegate(etrade::showBodyDelegate* delegate) override { delegate_ = delegate; }
    void setOperProcessDelegate(etrade::OperProcessDelegate*) override {}
    void setWatchListDelegate(etrade::OperZOZDelegate* delegate) override { watchList_ = delegate; }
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
    etrade::OperZOZDelegate* watchListDelegate() const { return watchList_.get(); }

private:
    QPointer<etrade::ShellWindow> window_;
    etrade::DelegateRef<etrade::showBodyDelegate> delegate_;
    etrade::DelegateRef<etrade::OperZOZDelegate> watchList_;
    std::int32_t ntag_ = 0;
    bool prePrice_ = false;
    QLabel* kind_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* price_ = nullptr;
};

}  // namespace shell_test
