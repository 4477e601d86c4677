#include "SkinScreenshot.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // --screenshot=PATH saves a picture of a demo window instead of running the tests.
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg.startsWith(QLatin1String("--screenshot=")))
            return vantrel::saveSkinScreenshot(arg.mid(int(sizeof("--screenshot=")) - 1));
    }
    return RUN_ALL_TESTS();
}
