#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class QObject;

namespace vantrel {

class TGauge;

// What assistive technology learns of the gauge: a progress bar from 0 to 100 with its current value.
class TGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TGaugeAccessible(TGauge* gauge);

    // The factory for QAccessible::installFactory: an interface for a TGauge, nothing for anything else.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    QVariant currentValue() const override;
    // The gauge shows the download's progress; nobody else sets it.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TGauge* gauge() const;

    // The last interface asked for was the action interface (see interface_cast).
    bool m_actionAsked = false;
};

} // namespace vantrel
