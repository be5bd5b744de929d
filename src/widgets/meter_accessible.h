#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace tonkelo {

class MeterWidget;

// What assistive technology reads of the meter: the deviation it shows as a
// value in cents over the range its scale draws, -50 to +50, read-only. Its
// name and description are the widget's, which the window sets to the reading
// in words.
class MeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    static constexpr int RANGE_CENTS = 50;

    explicit MeterAccessible(MeterWidget* meter);

    // Makes Qt give every MeterWidget this interface; once is enough.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    QVariant currentValue() const override;
    // The meter follows the sound, not the user.
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    const MeterWidget* meter() const;
};

} // namespace tonkelo
