/*
 * Passes one text to the core's module log unless its level is filtered out, turning null into
 * empty text.
 */
#include "bridge/BridgeLog.h"

#include "appcore/XLog.h"

namespace bridge {

void BridgeLog::Write(int level, int line, const char* text) {
    if (g_ModuleLog.GetLevel() < level) return;
    char header[XLog::kHeaderSize] = {};
    g_ModuleLog.MakeHeader(level, 0, line, kSource, header, XLog::kHeaderSize);
    g_ModuleLog.Print(level, header, "%s", text ? text : "");
}

}  // namespace bridge
