#pragma once
// One row of the best-host memory: the host of a cluster that a session last reached on a
// given kind of network, and when.

#include "clib/ClibTypes.h"

struct BESTHOST {
  int ClusterID;
  int NetStatus;
  char NetName[64];
  int HostID;
  INT64 FindTime;
};

// What GetBestHost answers: which kind of row it chose.
enum : int {
  BestHost_None = 0,
  BestHost_RecentExact = 1,
  BestHost_StaleExact = 2,
  BestHost_SameType = 3,
  BestHost_OtherType = 4,
  BestHost_MostRecent = 5,
};

// Rows younger than this count as a recent match.
constexpr INT64 kBestHostFreshSeconds = 1800;
