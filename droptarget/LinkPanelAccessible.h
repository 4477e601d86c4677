#pragma once

#include <QAccessibleWidget>
#include <QPointer>

namespace vantrel {

class LinkHandover;

// What assistive technology sees of the drop target's panel: one focusable push button with a menu, named and
// described by the panel, with the action "Paste link" first, which does what Ctrl+V does on the focused
// panel, and the action that opens its menu. A button, not a grouping: screen readers announce a focused
// button with its name, role and description, and its actions are what a user can do with it.
class LinkPanelAccessible : public QAccessibleWidget {
public:
    LinkPanelAccessible(QWidget* panel, LinkHandover* handover);

    QStringList actionNames() const override;
    QString localizedActionName(const QString& name) const override;
    QString localizedActionDescription(const QString& name) const override;
    QStringList keyBindingsForAction(const QString& name) const override;
    void doAction(const QString& name) override;

private:
    QPointer<LinkHandover> m_handover;
};

} // namespace vantrel
