#pragma once
// The settings view: quote and trade servers, the automatic fastest-site search, the
// automatic quote refresh and its period, the trading lock time and the HTTP proxy.
//
// Server choices take effect at once (the site lists and their files), and so does a number
// field left with a whole number in its range (the live values of the data hub); 取消, or
// closing the sheet, puts those numbers back as they were when it was shown. The check boxes,
// the numbers and the proxy are stored on confirmation. A number field keeps whatever is typed
// or pasted into it, blanks and line ends around the number aside: text that is not a whole
// number in its range (refresh 5 to 3600 seconds, lock 1 to 1440 minutes), or none, is neither
// applied nor changed, and, once edited, refuses the confirmation with an alert naming the
// field and the range, as a proxy in use without a host or a port from 1 to 65535 does;
// nothing is stored then. Escape is 取消. A confirmed proxy change moves the quote
// connection at once; a logged-in trade session keeps its link and takes the new route
// when it next connects, which the sheet tells while one exists. The proxy password stays
// in memory for the run: the settings file keeps its field empty, and the sheet says so.
// A setting whose file cannot be written (a read-only folder, a full disk, a file left alone
// because it could not be read) still holds for the run; when the sheet closes, an alert
// says which settings were not saved and which were, and names a file that could not be
// read with the reason.

#include "shell/showBodyDelegate.h"

#include "uikit/WeakDelegate.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace etrade {

class EGetData;
class HubSites;
class HubState;
struct TradeSiteInfo;

class EUSysConfig : public QWidget {
    Q_OBJECT
public:
    // Tags of the combo boxes and number fields.
    static constexpr int kQuoteSiteTag = 1;
    static constexpr int kTradeSiteTag = 2;
    static constexpr int kRefreshTag = 3;
    static constexpr int kLockTag = 4;
    static constexpr int kCreditSiteTag = 5;
    static constexpr std::int32_t kShortestRefresh = 5, kLongestRefresh = 3600;  // seconds
    static constexpr std::int32_t kShortestLock = 1, kLongestLock = 1440;  // minutes

    explicit EUSysConfig(EGetData* eGetData, QWidget* parent = nullptr);

    EGetData* eGetData = nullptr;
    QComboBox* hqSiteComboBox = nullptr;
    QComboBox* jySiteComboBox = nullptr;
    QComboBox* xyjySiteComboBox = nullptr;  // kept hidden
    QLabel* xyjylabelText = nullptr;  // kept hidden
    QLabel* jylabelText = nullptr;
    QCheckBox* autoFindbest = nullptr;
    QCheckBox* autoRefresh = nullptr;
    QLineEdit* refreshCountText = nullptr;
    QLineEdit* lockspanText = nullptr;
    QCheckBox* httpAgentFlag = nullptr;
    QLineEdit* agentAddressText = nullptr;
    QLineEdit* agentPortText = nullptr;
    QLineEdit* agentUserText = nullptr;
    QLineEdit* agentPasswordText = nullptr;
    QLabel* passwordNote = nullptr;
    QLabel* tradeRouteNote = nullptr;  // shown while a trade login exists
    QPushButton* doneButton = nullptr;
    QPushButton* cancelButton = nullptr;

    showBodyDelegate* showDelegate() const { return showDelegate_.get(); }
    void setShowDelegate(showBodyDelegate* d) { showDelegate_ = d; }

    // Fills the controls from the current settings; run each time the sheet is shown.
    void showInfo();

    void changeAutoRefresh();
    void changeFindBest();
    void changeHttpAgentFlag();
    // A number field was left: a whole number in its range applies at once; anything else is
    // left as typed for the confirmation to refuse.
    void controlTextDidEndEditing(QLineEdit* field);
    // A server was chosen: stored and switched to at once.
    void comboBoxSelectionDidChange(QComboBox* box);
    void doneButtonClick();
    void cancelButtonClick();
    void saveRefreshPara();

    // The site list a combo box tag stands for; none without a client state.
    TradeSiteInfo* siteList(int tag) const;

    // Posted once the proxy settings are confirmed: a refusal told under the old ones is over.
    static inline const std::string kProxyConfirmed = "Notification_ProxyConfirmed";

protected:
    // Escape closes the window as 取消 does.
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void fillCombo(QComboBox* box);
    // Makes site `index` of the box's list the one to connect to: saved and switched to.
    void chooseSite(int tag, int index);
    void applyNumber(QLineEdit* field);
    // Why the proxy as filled in cannot be used, and the field to mend; none when it can (or
    // is not ticked).
    struct Refusal {
        QString text;
        QLineEdit* field;
    };
    std::optional<Refusal> proxyRefusal() const;
    // The first enabled number field the trader edited that holds no whole number in its range,
    // or nothing at all; none when all do.
    std::optional<Refusal> numberRefusal() const;
    // The live periods back as the sheet found them, unless confirmed since it was shown.
    void restoreShownNumbers();
    // Notes the answer of a save of the setting the sheet calls `what` to its file at `path`
    // (a later one of the same setting replaces it); tells, once the sheet closes, of any
    // that failed.
    void noteSaved(const QString& what, const std::string& path, bool saved);
    void tellUnsaved();

    DelegateRef<showBodyDelegate> showDelegate_;
    HubState* state_ = nullptr;
    HubSites* sites_ = nullptr;
    struct SaveOutcome {
        QString what;
        std::string path;
        bool saved = true;
    };
    std::vector<SaveOutcome> saves_;  // since the sheet was shown, in the order first saved
    struct ShownNumbers {
        float refreshTime;
        float njylockspan;
    };
    std::optional<ShownNumbers> shownNumbers_;  // the live periods when shown; none once confirmed
};

}  // namespace etrade
