#pragma once
// A stand-in for the fast order window's controller until that window exists. It keeps the
// state the delegate sets, reports back as the real one does and shows in words what the
// window will hold.

#include "shell/ShellWindows.h"
#include "shell/showBodyDelegate.h"

#include "uikit/OperProcessDelegate.h"
#include "uikit/WeakDelegate.h"

#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;

namespace etrade {

class EGetData;
class ShellWindow;

class PlaceholderFastOrderController final : public FastOrderControl {
public:
    PlaceholderFastOrderController(ShellWindow* window, EGetData* data);
    ~PlaceholderFastOrderController() override;

    void setShowDelegate(showBodyDelegate* delegate) override { delegate_ = delegate; }
    void setOperProcessDelegate(OperProcessDelegate*) override {}
    void setWatchListDelegate(OperZOZDelegate* delegate) override { watchList_ = delegate; }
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
    OperZOZDelegate* watchListDelegate() const { return watchList_.get(); }

private:
    QPointer<ShellWindow> window_;
    DelegateRef<showBodyDelegate> delegate_;
    DelegateRef<OperZOZDelegate> watchList_;
    std::int32_t ntag_ = 0;
    bool prePrice_ = false;
    QLabel* kind_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* price_ = nullptr;
};

}  // namespace etrade
