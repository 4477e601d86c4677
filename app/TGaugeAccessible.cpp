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
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TGaugeAccessible::text(QAccessible::Text type) const {
    // The value as the gauge writes it, "37%".
    if (type == QAccessible::Value)
        return gauge()->text();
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
