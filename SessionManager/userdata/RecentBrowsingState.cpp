/*
 * Makes the shared state once, even when threads race for it.
 */
#include "userdata/RecentBrowsingState.h"

std::shared_ptr<RecentBrowsingState> RecentBrowsingState::Shared() {
  static const std::shared_ptr<RecentBrowsingState> state = std::make_shared<RecentBrowsingState>();
  return state;
}
