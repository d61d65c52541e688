#pragma once

#include <QIcon>

namespace etrade {

// The program's look: a forced light or dark palette (for users who choose one, and for
// pictures of both), and the program's icon, drawn in code like the installed
// "etrade.svg" so that no image plugin is needed.
class AppLook {
public:
    enum class Palette { FollowSystem, Light, Dark };

    // Forcing a palette switches to the Fusion style, whose colours follow it fully.
    static void apply(Palette palette);
    static QIcon icon();
};

}  // namespace etrade
