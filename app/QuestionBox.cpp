#include "app/QuestionBox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace vantrel {

QuestionBox::QuestionBox() {
    // Modal to the whole program. QMessageBox gives a window its dialog flags anew when its modality is set,
    // so the modality comes first.
    setWindowModality(Qt::ApplicationModal);
    // A caption without a close button; the title stays.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
}

void QuestionBox::keyPressEvent(QKeyEvent* event) {
    // The message box would take Esc as No.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

void QuestionBox::closeEvent(QCloseEvent* event) {
    // A click on a button ends the box without coming here; any other close would be taken as No.
    event->ignore();
}

} // namespace vantrel
