#pragma once

#include <QColor>
#include <QWidget>

class QPaintEvent;

namespace tonkelo {

// A sheet of the window's background colour laid over all of a window's
// contents, for a fade-in where the platform has no window opacity: at
// opacity o it lets o of the contents through, which is exactly the contents
// drawn at opacity o over the background. (A QGraphicsOpacityEffect would do
// the same through an offscreen copy, but leaves widgets that paint opaque
// unpainted in it.) Clicks pass through it.
class FadeCover : public QWidget {
    Q_OBJECT

public:
    FadeCover(QWidget* window, const QColor& background);

    // How much of the contents shows, 0.0 to 1.0.
    double opacity() const { return _opacity; }
    void set_opacity(double opacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _background;
    double _opacity = 0.0;
};

} // namespace tonkelo
