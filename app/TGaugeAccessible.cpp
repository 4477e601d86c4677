#include "app/TGaugeAccessible.h"

#include "app/TGauge.h"

namespace vantrel {

TGaugeAccessible::TGaugeAccessible(TGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

QAccessibleInterface* TGaugeAccessible::Create(const QString& className, QObject* object) {
    if (className != QLatin1String(TGauge::staticMetaObject.className()))
        return nullptr;
    auto* gauge = qobject_cast<TGauge*>(object);
    return gauge ? new TGaugeAccessible(gauge) : nullptr;
}

TGauge* TGaugeAccessible::gauge() const {
    return static_cast<TGauge*>(widget());
}

void* TGaugeAccessible::interface_cast(QAccessible::InterfaceType type) {
    // Qt's bridges (AT-SPI among them) add "Increase" and "Decrease" to the actions of whatever has a value,
    // asking for the action interface and at once for the value interface. The gauge only shows progress:
    // asked right after the action interface, it has no value, so those actions are not offered; asked on
    // its own (the value's reads), it has one.
    const bool afterAction = m_actionAsked;
    m_actionAsked = type == QAccessible::ActionInterface;
    if (type == QAccessible::ValueInterface)
        return afterAction ? nullptr : static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TGaugeAccessible::text(QAccessible::Text type) const {
    // The value as the gauge writes it, "37%".
    if (type == QAccessible::Value)
        return gauge()->text();
    if (type == QAccessible::Description && gauge()->reconnecting())
        return TGauge::reconnectingText();
    return QAccessibleWidget::text(type);
}

QVariant TGaugeAccessible::currentValue() const {
    return gauge()->progress();
}

QVariant TGaugeAccessible::maximumValue() const {
    return TGauge::kMaxValue;
}

QVariant TGaugeAccessible::minimumValue() const {
    return TGauge::kMinValue;
}

QVariant TGaugeAccessible::minimumStepSize() const {
    return 1;
}

} // namespace vantrel
