/*
 * Gives Google Test readable printing for QRect, QSize and QString in failure messages; the
 * overloads sit in Qt's namespace so that argument-dependent lookup finds them beside those types.
 */
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <ostream>

// Printing for failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << " x " << s.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
