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

const QPixmap& Backdrop::pixmap() {
    if (_owner->parentWidget() == nullptr) {
        drop();
    } else if (_pixmap.isNull() || _pixmap.devicePixelRatio() != _owner->devicePixelRatioF()) {
        make();
    }
    return _pixmap;
}

void Backdrop::make() {
    drop();
    const qreal ratio = _owner->devicePixelRatioF();
    // Opaque, so that showing it is a plain copy: the window beneath is opaque too.
    _pixmap = QPixmap(_owner->size() * ratio);
    _pixmap.setDevicePixelRatio(ratio);
    _pixmap.fill(Qt::black);
    QList<QWidget*> behind;
    for (QWidget* w = _owner->parentWidget(); w != nullptr;
         w = w->isWindow() ? nullptr : w->parentWidget()) {
        behind.prepend(w);
    }
    QPainter painter(&_pixmap);
    for (QWidget* w : behind) {
        const QPoint at = _owner->mapTo(w, QPoint(0, 0));
        w->render(&painter, QPoint(0, 0), QRegion(QRect(at, _owner->size())),
                  QWidget::DrawWindowBackground);
        w->installEventFilter(this);
        _watched.append(w);
    }
    painter.end();
    ++_generation;
}

void Backdrop::drop() {
    for (const QPointer<QWidget>& w : std::as_const(_watched)) {
        if (w) {
            w->removeEventFilter(this);
        }
    }
    _watched.clear();
    _pixmap = QPixmap();
}

bool Backdrop::eventFilter(QObject* watched, QEvent* event) {
    if (changes_backdrop(event->type())) {
        drop();
        if (watched == _owner && event->type() == QEvent::ParentChange) {
            _owner->setAttribute(Qt::WA_OpaquePaintEvent, _owner->parentWidget() != nullptr);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tonkelo
