#pragma once

#include "uikit/OperProcessDelegate.h"
#include "uikit/WeakDelegate.h"

#include "quote/HubSides.h"
#include "records/AsyncRecvDelegate.h"

#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <string>

namespace etrade {

// The base of every pane. A pane made with the data hub registers with the quote
// connection's receiver registry and keeps its index as windindex; quote answers reach it
// through OnReceiveData(reqid, funcId, result), trade answers (for panes that register with
// the trade registry themselves, keeping tradeindex) through OnReceiveData(reqIndex, parser).
// Every key press goes to the page dispatcher and stops here. A pane reaches the hub
// through the narrow side it uses (quoteRequests(), codeTables(), ...).
class EUBase : public QWidget, public AsyncRecvDelegate {
    Q_OBJECT
public:
    // Made with the data hub: registered, drawFlag set.
    EUBase(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);
    // Made without: not registered (windindex 0), drawFlag clear.
    explicit EUBase(const QRectF& frame, QWidget* parent = nullptr);
    ~EUBase() override;

    // The whole hub, for handing on to panes this one makes.
    EGetData* eGetData() const { return sides_.whole; }
    // Gives a pane made without the hub its hub, or some of its sides, later; this does not
    // register it.
    void setEGetData(EGetData* hub);
    void setHubSides(const HubSides& sides) { sides_ = sides; }

    QuoteRequests* quoteRequests() const { return sides_.quotes; }
    TradeRequests* tradeRequests() const { return sides_.trade; }
    CodeTables* codeTables() const { return sides_.codes; }
    HubClocks* hubClocks() const { return sides_.clocks; }
    HubState* hubState() const { return sides_.state; }
    HubSites* hubSites() const { return sides_.sites; }

    std::int32_t windindex = 0;
    std::int32_t tradeindex = 0;
    bool drawFlag = false;
    std::string gpcode;
    std::int32_t setcode = 0;
    float offset_X = 0;
    float offset_Y = 0;

    OperProcessDelegate* operProcessDelegate() const { return operProcessDelegate_.get(); }
    void setOperProcessDelegate(OperProcessDelegate* d) { operProcessDelegate_ = d; }
    OperZOZDelegate* operZOZDelegate() const { return operZOZDelegate_.get(); }
    void setOperZOZDelegate(OperZOZDelegate* d) { operZOZDelegate_ = d; }

    // Hooks; the base does nothing (and answers true for trade answers).
    using AsyncRecvDelegate::OnReceiveData;
    virtual void OnScreenSizeChange(float theWidth, float theHeight);
    virtual void dealKeyBoardEvent(QKeyEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    HubSides sides_;
    DelegateRef<OperProcessDelegate> operProcessDelegate_;
    DelegateRef<OperZOZDelegate> operZOZDelegate_;
};

}  // namespace etrade
