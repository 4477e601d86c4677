#include "app/Dialogs.h"

#include "app/QuestionBox.h"
#include "desktop/ApplicationInfo.h"
#include "desktop/FileManager.h"

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

namespace vantrel {

namespace {

// Makes a box's window transient for the owner's as it is shown: after QDialog has centred the box on the
// screen (it centres a box over a transient parent it already has) and before the window system sees it.
class TransientForOwner : public QObject {
public:
    TransientForOwner(QWindow& box, QWidget& owner) : QObject(&box), m_owner(&owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && m_owner && m_owner->windowHandle())
            static_cast<QWindow*>(watched)->setTransientParent(m_owner->windowHandle());
        return false;
    }

private:
    QPointer<QWidget> m_owner;
};

void MakeTransientFor(QMessageBox& box, QWidget* owner) {
    if (!owner)
        return;
    box.winId(); // the box's window, to be watched
    if (QWindow* window = box.windowHandle())
        window->installEventFilter(new TransientForOwner(*window, *owner->window()));
}

} // namespace

std::unique_ptr<QMessageBox> Dialogs::createMessageBox(const QString& text, QWidget* owner,
                                                       const QString& details) {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(ApplicationInfo::title());
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    // The text stays the fixed one; the reason is there for whoever asks for it.
    if (!details.isEmpty())
        box->setDetailedText(details);
    box->setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok); // Enter
    box->setEscapeButton(ok);  // Esc
    MakeTransientFor(*box, owner);
    return box;
}

std::unique_ptr<QMessageBox> Dialogs::createQuestionBox(const QString& text, const QString& caption,
                                                        QWidget* owner) {
    // Answered with Yes or No only; modal to the whole program.
    std::unique_ptr<QMessageBox> box = std::make_unique<QuestionBox>();
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    MakeTransientFor(*box, owner);
    return box;
}

void Dialogs::showMessage(const QString& text, const QString& details) {
    createMessageBox(text, m_owner, details)->exec();
}

bool Dialogs::askYesNo(const QString& text, const QString& caption) {
    return createQuestionBox(text, caption, m_owner)->exec() == QMessageBox::Yes;
}

void Dialogs::openFolder(const QString& folder, const QString& file) {
    FileManager::showInFolder(folder, file);
}

void Dialogs::openFile(const QString& file) {
    FileManager::openFile(file);
}

} // namespace vantrel
