// A window that, pressed, drags a text that is empty, as a native Wayland browser's link can reach a
// program under XWayland, or the text given as its argument. It prints what the drop target answered:
// "drop: ignored" or "drop: taken".
#include <QApplication>
#include <QByteArray>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <cstdio>
#include <utility>

namespace {

class EmptyDragSource : public QWidget {
public:
    explicit EmptyDragSource(QByteArray text) : m_text(std::move(text)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("text/plain"), m_text);
        mime->setData(QStringLiteral("text/plain;charset=utf-8"), m_text);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        std::printf("drop: %s\n", action == Qt::IgnoreAction ? "ignored" : "taken");
        std::fflush(stdout);
    }

private:
    QByteArray m_text;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    EmptyDragSource source(argc > 1 ? QByteArray(argv[1]) : QByteArray());
    source.setWindowTitle(QStringLiteral("empty drag source"));
    source.resize(200, 200);
    source.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return application.exec();
}
