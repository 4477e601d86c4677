#pragma once

#include <QMessageBox>

namespace vantrel {

// A message box that must be answered with one of its buttons, like the system's Yes/No box: Esc does
// nothing, and the window has no close button nor takes a close from the window manager.
class QuestionBox : public QMessageBox {
    Q_OBJECT

public:
    // Modal to the whole program. Setting the modality again would bring the close button back.
    QuestionBox();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace vantrel
