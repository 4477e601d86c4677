#include "app/ApplicationInfo.h"

#include <cstdio>

int main() {
    std::printf("%s: the window is not built yet.\n", qPrintable(vantrel::ApplicationInfo::title()));
    return 0;
}
