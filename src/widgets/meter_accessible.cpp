#include "widgets/meter_accessible.h"

#include "widgets/meter_widget.h"

#include <algorithm>
#include <cmath>

namespace tonkelo {

namespace {

QAccessibleInterface* meter_factory(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(MeterWidget::staticMetaObject.className())) {
        if (auto* meter = qobject_cast<MeterWidget*>(object)) {
            return new MeterAccessible(meter);
        }
    }
    return nullptr;
}

} // namespace

// A dial, for want of a gauge among Qt's roles: AT-SPI knows it, and a screen
// reader says its value as a number, not as a share of the range.
MeterAccessible::MeterAccessible(MeterWidget* meter)
    : QAccessibleWidget(meter, QAccessible::Dial) {}

void MeterAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(meter_factory);
        return true;
    }();
    (void)installed;
}

void* MeterAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) {
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State MeterAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
}

const MeterWidget* MeterAccessible::meter() const {
    return static_cast<const MeterWidget*>(widget());
}

QVariant MeterAccessible::currentValue() const {
    // The deviation shown, in whole cents as the read-out gives them, held
    // to the scale as the needle is.
    const double cents = std::clamp(meter()->cents(), -double(RANGE_CENTS), double(RANGE_CENTS));
    return static_cast<int>(std::lround(cents));
}

void MeterAccessible::setCurrentValue(const QVariant& /*value*/) {}

QVariant MeterAccessible::maximumValue() const {
    return RANGE_CENTS;
}

QVariant MeterAccessible::minimumValue() const {
    return -RANGE_CENTS;
}

QVariant MeterAccessible::minimumStepSize() const {
    return 1;
}

} // namespace tonkelo
