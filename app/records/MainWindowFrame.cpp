#include "records/MainWindowFrame.h"

#include "records/RecordArchive.h"

namespace etrade {

void MainWindowFrame::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32("MainWindowFramex", x);
    coder.encodeInt32("MainWindowFramey", y);
    coder.encodeInt32("MainWindowFramewidth", width);
    coder.encodeInt32("MainWindowFrameheight", height);
    coder.encodeBool("MainWindowFramemaximized", maximized);
}

MainWindowFrame MainWindowFrame::initWithCoder(const platform::KeyedUnarchiver& coder) {
    MainWindowFrame frame;
    frame.x = coder.decodeInt32("MainWindowFramex");
    frame.y = coder.decodeInt32("MainWindowFramey");
    frame.width = coder.decodeInt32("MainWindowFramewidth");
    frame.height = coder.decodeInt32("MainWindowFrameheight");
    frame.maximized = coder.decodeBool("MainWindowFramemaximized");
    return frame;
}

}  // namespace etrade
