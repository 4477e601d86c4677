#pragma once

#include <QAccessible>

class QAccessibleInterface;
class QObject;
class QString;
class QWidget;

namespace vantrel {

// Roles for the window's own widgets where the one Qt gives their class misleads a screen reader: a plain
// QWidget becomes a nameless "filler" and a QFrame a "frame", and Orca takes the nearest frame for the window
// and drops every focus change inside it. UI thread only.
class AccessibleRoles {
public:
    // From now on assistive technology sees `widget` in `role`.
    static void assign(QWidget* widget, QAccessible::Role role);

    // For QAccessible::installFactory: an interface in the assigned role, nothing for other objects.
    static QAccessibleInterface* Create(const QString& className, QObject* object);
};

} // namespace vantrel
