#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QPainter;
class QWidget;

namespace tonkelo {

// What lies behind a widget inside its window: its ancestors, from the window
// down, rendered without their children over the widget's rectangle, kept for
// the widget's current size and pixel ratio. A widget that paints a copy of it
// first can paint opaque, so that its repaints no longer repaint the widgets
// beneath it, and keep what it draws over it between paints.
//
// The pixels are dropped whenever the widget or one of its ancestors moves,
// resizes, or changes style or palette; `generation` tells the owner when to
// redraw what it keeps over them. The owner paints opaque only while it has a
// parent; a top-level owner has nothing behind it and paints as usual.
class Backdrop : public QObject {
    Q_OBJECT

public:
    explicit Backdrop(QWidget* owner);

    // Null while the owner has no parent. Opaque, in the format of the usual
    // window surfaces, so that showing a copy of it with
    // QPainter::CompositionMode_Source is a plain copy of its rows.
    const QImage& image();
    // Grows by one each time the pixels are made anew.
    quint64 generation() const { return _generation; }

    // A copy of `under` with `draw` painted over it, antialiased.
    static QImage painted_over(const QImage& under, const std::function<void(QPainter&)>& draw);
    // Paints `frame`, made over the owner's backdrop, on the owner: a plain copy.
    static void show(QWidget* owner, const QImage& frame);
    // Paints `draw` straight onto the owner, antialiased: for an owner without
    // a parent, which has nothing behind it to keep.
    static void paint_directly(QWidget* owner, const std::function<void(QPainter&)>& draw);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void make();
    void drop();

    QWidget* _owner = nullptr;
    QImage _image;
    quint64 _generation = 0;
    QList<QPointer<QWidget>> _watched;
};

} // namespace tonkelo
