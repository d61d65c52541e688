#pragma once

#include <QRectF>
#include <optional>

class QWidget;

namespace platform::ui {

// Places child controls by frames written the way the views were laid out: (x, y, width,
// height) with the origin at the parent's bottom-left corner and y growing upwards. The
// frame is kept on the child, so a resize of the parent places it again (the distance to
// the bottom edge stays). An empty frame (no width or no height) hides the child rather
// than removing it; a later frame with a size shows it again. A child hidden for another
// reason stays hidden whatever frame it gets. Main thread only.
class BottomLeftFrame {
public:
    static void place(QWidget* child, const QRectF& frame);
    // The frame last given to the child; none when it was never placed.
    static std::optional<QRectF> frameOf(const QWidget* child);
    // True while the child is hidden because its frame is empty.
    static bool hiddenByFrame(const QWidget* child);
    // The child's Qt geometry for a frame in a parent of that height.
    static QRect toQt(const QRectF& frame, double parentHeight);
};

}  // namespace platform::ui
