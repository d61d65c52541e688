#pragma once
// Tells the user of the files of their own choices that the archive cache found damaged and
// set aside, with where each now lies, and of those it could not read, with the reason and
// that they are left as they are: told once, in a notice that does not hold the start, which
// the other files of theirs found unusable meanwhile join.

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
    // Tells `text`, of another of the user's files that could not be used (the remembered login,
    // the watch list), in the same notice: several found at one start come in one box, not in a
    // box each stacked over the window that follows the login window.
    static void tellToo(const QString& text, QWidget* parent);
};

}  // namespace etrade
