#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tonkelo {

// Shows a widget's keyboard focus by giving it a sheet with a ring while it
// has focus that came from the keyboard; a click gives focus without a ring.
// Owned by the widget it watches.
class FocusRing : public QObject {
    Q_OBJECT

public:
    // `ring_sheet` replaces the widget's sheet while the ring shows.
    FocusRing(QWidget* widget, const QString& ring_sheet);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _widget = nullptr;
    QString _plain_sheet;
    QString _ring_sheet;
    bool _ring = false;
};

} // namespace tonkelo
