#pragma once
// How the trading pane shows the trade reconnection's questions and notices: as alerts over
// the pane's window, the question's buttons (default, alternate, other) answering 1, 0 and -1.
// The reconnection must not outlive the pane (the pane owns it). Main thread only.

class QWidget;

namespace etrade {

class NSReconnObject;

void showReconnectionAlerts(NSReconnObject& reconnection, QWidget& pane);

}  // namespace etrade
