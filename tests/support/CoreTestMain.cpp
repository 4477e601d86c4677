#include <QCoreApplication>
#include <gtest/gtest.h>

// Core tests run with an application object so that posted messages have an event loop to reach.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
