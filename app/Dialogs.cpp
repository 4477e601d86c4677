#include "app/Dialogs.h"

#include "app/ApplicationInfo.h"
#include "app/QuestionBox.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace vantrel {

std::unique_ptr<QMessageBox> Dialogs::createMessageBox(const QString& text) {
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(ApplicationInfo::title());
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok); // Enter
    box->setEscapeButton(ok);  // Esc
    return box;
}

std::unique_ptr<QMessageBox> Dialogs::createQuestionBox(const QString& text, const QString& caption) {
    // Answered with Yes or No only; modal to the whole program.
    std::unique_ptr<QMessageBox> box = std::make_unique<QuestionBox>();
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

void Dialogs::showMessage(const QString& text) {
    createMessageBox(text)->exec();
}

bool Dialogs::askYesNo(const QString& text, const QString& caption) {
    return createQuestionBox(text, caption)->exec() == QMessageBox::Yes;
}

void Dialogs::openFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace vantrel
