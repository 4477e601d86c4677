#if defined(VANTREL_TEST_WEBENGINE)
#include "startup/WebEngineEnvironment.h"
#endif

#include "support/ProxyEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

// GUI tests run with a QApplication (under xvfb-run), in a fresh working directory of their own, since jobs
// write their scratch page there, and with no proxy from the environment, since every server is on loopback.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vantrel::test::ClearProxyEnvironment();
#if defined(VANTREL_TEST_WEBENGINE)
    vantrel::WebEngineEnvironment::Prepare();
#endif
    QApplication app(argc, argv);
    QTemporaryDir workingDirectory;
    if (!workingDirectory.isValid() || !QDir::setCurrent(workingDirectory.path()))
        return 1;
    const int result = RUN_ALL_TESTS();
    QDir::setCurrent(QDir::tempPath());
    return result;
}
