#pragma once
// Tells the user of the files of their own choices that the archive cache found damaged and
// set aside, with where each now lies, and of those it could not read, with the reason and
// that they are left as they are: told once, in a notice that does not hold the start.

#include "records/localCache.h"

#include <QString>

#include <vector>

class QWidget;

namespace etrade {

class DamagedSettings {
public:
    static QString text(const std::vector<localCache::DamagedFile>& files);
    // Takes what `cache` has met since the last call and tells it over `parent`; nothing when
    // there is nothing to tell. Answers whether a notice went up.
    static bool tell(localCache& cache, QWidget* parent);
};

}  // namespace etrade
