#pragma once

namespace etrade {

class EuTableView;

// What a quote table reports to its pane: wheel turns (the tables never scroll themselves)
// and clicks on rows (-1 for a click outside the rows).
class MouseDelegate {
public:
    virtual ~MouseDelegate() = default;
    // false: the wheel turned towards the next page; true: towards the previous one.
    virtual void OnMouseWheel(bool previous) = 0;
    virtual void singleClick(EuTableView& table, int row) = 0;
    virtual void doubleClick(EuTableView& table, int row) = 0;
};

}  // namespace etrade
