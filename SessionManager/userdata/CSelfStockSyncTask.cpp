#include "userdata/CSelfStockSyncTask.h"

CSelfStockSyncTask::~CSelfStockSyncTask() = default;
