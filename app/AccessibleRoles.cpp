#include "app/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace vantrel {

namespace {

// The widget's property that holds its assigned role.
constexpr char kRoleProperty[] = "vantrelAccessibleRole";

} // namespace

void AccessibleRoles::assign(QWidget* widget, QAccessible::Role role) {
    // Installed once; the list of factories is the process's.
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleRoles::Create);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    // An interface made before the role was set keeps the old one: drop it, the next query makes ours.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
        existing && existing->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

QAccessibleInterface* AccessibleRoles::Create(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()))
                          : nullptr;
}

} // namespace vantrel
