#pragma once

#include "uikit/WeakDelegate.h"

#include "records/StockInfo.h"

#include <any>
#include <cstdint>
#include <string>

class QKeyEvent;

namespace etrade {

// The page dispatcher (the main view), as the panes see it.
class OperProcessDelegate : public DelegateBase {
public:
    virtual std::int32_t getHQCurrFunc() { return 0; }
    virtual std::int32_t getTradeCurrFunc() { return 0; }
    // Opens or switches to the quote page of that type id for the security.
    virtual void getHQProcess(const std::string& gpcode, std::int32_t gpSetcode, std::int32_t typeID,
                              std::int32_t pareOne, std::int32_t paraTwo) {
        (void)gpcode, (void)gpSetcode, (void)typeID, (void)pareOne, (void)paraTwo;
    }
    // Every key press that reaches a pane.
    virtual void getKeyBoardEvent(QKeyEvent* event) { (void)event; }
    virtual void getTradeProcess(const std::string& gpcode, std::int32_t gpSetcode, std::int32_t typeID,
                                 std::int32_t pareOne, std::int32_t paraTwo, const std::any& pareThree) {
        (void)gpcode, (void)gpSetcode, (void)typeID, (void)pareOne, (void)paraTwo, (void)pareThree;
    }
    virtual void getTheTitleName(const std::string& title) { (void)title; }
    // A notice of the page's in the status line, in place of the connection tip.
    virtual void showStatusTip(const std::string& text) { (void)text; }
    virtual void getTheGridType() {}
    virtual StockInfo getNextStockInfo(const std::string& gpcode, std::int32_t gpSetcode) {
        (void)gpcode, (void)gpSetcode;
        return {};
    }
    virtual StockInfo getPreStockInfo(const std::string& gpcode, std::int32_t gpSetcode) {
        (void)gpcode, (void)gpSetcode;
        return {};
    }
    virtual void closeKeyBoard() {}
    virtual void startReconnect() {}
};

// What adding to the watch list came to: refused (listed already, or a negative market),
// added and saved, or added for this run only because the save failed (the keeper has told
// the user so, and the caller adds no word of its own).
enum class ZozAdd { Refused, Added, Unsaved };

// The keeper of the watch list (the main view).
class OperZOZDelegate : public DelegateBase {
public:
    virtual ZozAdd addStock(const std::string& gpcode, std::int32_t setcode) {
        (void)gpcode, (void)setcode;
        return ZozAdd::Refused;
    }
    virtual bool stockIsIn(const std::string& gpcode, std::int32_t setcode) {
        (void)gpcode, (void)setcode;
        return false;
    }
    virtual bool deleteStock(const std::string& gpcode, std::int32_t setcode) {
        (void)gpcode, (void)setcode;
        return false;
    }
    // Removes an entry as it is stored, for one that names no market and code it could be
    // asked for by.
    virtual bool deleteEntry(const std::string& entry) {
        (void)entry;
        return false;
    }
    // Moves an entry, as it is stored, one place up or down the watch list and saves the
    // list; false when it stays where it was (at the end of its list).
    virtual bool moveEntry(const std::string& entry, bool up) {
        (void)entry, (void)up;
        return false;
    }
    virtual std::string getCurrStock() { return {}; }
    virtual std::string getCurrStock2(std::int32_t first, std::int32_t num) {
        (void)first, (void)num;
        return {};
    }
    virtual std::int32_t GetZozNum() { return 0; }
    virtual std::int32_t GetZozNum2() { return 0; }
    virtual void refreshZozData() {}
    virtual std::string getStockCode(std::int32_t first, std::int32_t num, std::int32_t index) {
        (void)first, (void)num, (void)index;
        return {};
    }
};

}  // namespace etrade
