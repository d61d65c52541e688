#pragma once
// How the trading pane shows the trade reconnection's questions, alerts and notice over the
// pane's window, the question's buttons (default, alternate, other) answering 1, 0 and -1.
// The notice of a lost session is not modal, so that the retries it announces run while it
// is open; it is kept in `notice`, for the pane to close once the session is back or the
// pane goes, and an alert of the reconnection (the session is over) replaces it, as does a
// view's own box that says the link is down (NSReconnObject::lossTold). The question, the
// alert and the success of a relogin (under the information icon) are told on a turn of the GUI loop
// of their own: by then the session's state has reached the pane (the notice is gone), and
// while they wait for "确定" the trade loop goes on. The reconnection and `notice` must not outlive
// the pane (the pane owns them). Main thread only.

#include <QPointer>

class QWidget;

namespace etrade {

class NSReconnObject;

void showReconnectionAlerts(NSReconnObject& reconnection, QWidget& pane, QPointer<QWidget>& notice);

}  // namespace etrade
