// A window that, pressed, drags a text that is empty, as a native Wayland browser's link can reach a
// program under XWayland. It prints what the drop target answered: "drop: ignored" or "drop: taken".
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <cstdio>

namespace {

class EmptyDragSource : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("text/plain"), QByteArray());
        mime->setData(QStringLiteral("text/plain;charset=utf-8"), QByteArray());
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        std::printf("drop: %s\n", action == Qt::IgnoreAction ? "ignored" : "taken");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    EmptyDragSource source;
    source.setWindowTitle(QStringLiteral("empty drag source"));
    source.resize(200, 200);
    source.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return application.exec();
}
