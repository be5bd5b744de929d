/*
 * Renders a widget's ancestors into an image on demand and discards it once an event makes it
 * stale. image() builds it through make(), which also puts this object's event filter on the
 * ancestors it rendered. A later move, resize, style, palette or parent change seen by
 * eventFilter() calls drop(), which clears the image and takes those filters off again. The
 * owner's own filter is installed once, in the constructor, and stays.
 */
#include "widgets/backdrop.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace tonkelo {

namespace {

// What changes the pixels behind the owner, or where it stands on them.
bool changes_backdrop(QEvent::Type type) {
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
        return true;
    default:
        return false;
    }
}

} // namespace

Backdrop::Backdrop(QWidget* owner)
    : QObject(owner)
    , _owner(owner) {
    _owner->setAttribute(Qt::WA_OpaquePaintEvent, _owner->parentWidget() != nullptr);
    _owner->installEventFilter(this);
}

const QImage& Backdrop::image() {
    if (_owner->parentWidget() == nullptr) {
        drop();
    } else if (_image.isNull() || _image.devicePixelRatio() != _owner->devicePixelRatioF()) {
        make();
    }
    return _image;
}

void Backdrop::make() {
    drop();
    const qreal ratio = _owner->devicePixelRatioF();
    _image = QImage(_owner->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    _image.setDevicePixelRatio(ratio);
    // The window beneath is opaque and covers it all.
    _image.fill(Qt::black);
    QList<QWidget*> behind;
    // Ends with the window itself. Prepending puts the window first, so nearer ancestors paint
    // over those further out.
    for (QWidget* w = _owner->parentWidget(); w != nullptr;
         w = w->isWindow() ? nullptr : w->parentWidget()) {
        behind.prepend(w);
    }
    QPainter painter(&_image);
    for (QWidget* w : behind) {
        // The owner's corner in w's coordinates. render() places the region's top-left at the
        // given offset, so each ancestor lands aligned with the image's origin.
        const QPoint at = _owner->mapTo(w, QPoint(0, 0));
        w->render(&painter, QPoint(0, 0), QRegion(QRect(at, _owner->size())),
                  QWidget::DrawWindowBackground);
        w->installEventFilter(this);
        _watched.append(w);
    }
    painter.end();
    // Counted here and not in drop(), so the owner sees a new value only after image() has rebuilt
    // the pixels.
    ++_generation;
}

QImage Backdrop::painted_over(const QImage& under, const std::function<void(QPainter&)>& draw) {
    QImage image = under.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return image;
}

void Backdrop::show(QWidget* owner, const QImage& frame) {
    paint_directly(owner, [&frame](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, frame);
    });
}

void Backdrop::paint_directly(QWidget* owner, const std::function<void(QPainter&)>& draw) {
    QPainter painter(owner);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
}

void Backdrop::drop() {
    for (const QPointer<QWidget>& w : std::as_const(_watched)) {
        // A QPointer turns null when its widget is destroyed, so ancestors already gone are
        // skipped.
        if (w) {
            w->removeEventFilter(this);
        }
    }
    _watched.clear();
    _image = QImage();
}

bool Backdrop::eventFilter(QObject* watched, QEvent* event) {
    if (changes_backdrop(event->type())) {
        drop();
    }
    if (watched == _owner) {
        switch (event->type()) {
        case QEvent::ParentChange:
        // A style may clear the attribute when it polishes the widget (Fusion
        // does for push buttons); these events come after each polish.
        case QEvent::Show:
        case QEvent::StyleChange:
            _owner->setAttribute(Qt::WA_OpaquePaintEvent, _owner->parentWidget() != nullptr);
            break;
        default:
            break;
        }
    }
    // The base version returns false, so the event still goes on to the watched widget.
    return QObject::eventFilter(watched, event);
}

} // namespace tonkelo
