#pragma once
// The alerts of the quote and trade links and of the hub. A link decides them inside a turn of
// the main loop (an answer, a time-out, a timer); a box that waited there for "确定" would hold
// that loop, and with it every link: no heartbeat, no answer, no retry until someone came back
// to the desk. So the box comes up on a turn of the GUI loop of its own, and the link's step
// goes on at once. A text already waiting or on screen is not shown twice at once, as a
// modal box once kept the same step from coming back while it was open. Main thread only.

#include <functional>
#include <string>

namespace etrade {

// Shows the alert after the current turn; `answered` (if any) runs once it is answered.
void alertAfterTurn(const std::string& title, const std::string& text, std::function<void()> answered = {});

}  // namespace etrade
