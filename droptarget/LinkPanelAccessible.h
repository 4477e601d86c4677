#pragma once

#include <QAccessibleWidget>
#include <QPointer>

namespace vantrel {

class LinkHandover;

// What assistive technology sees of the drop target's panel: the panel as Qt shows a plain frame (a border),
// with the action "Paste link" first, which does what Ctrl+V does on the focused panel.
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
