// The program with its real message boxes against the site and the program folder given on the command line,
// for the tests that work it from outside, as assistive technology does (atspi_test.py).
#include "app/Dialogs.h"
#include "app/Program.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: site-program SITE PROGRAM_FOLDER/\n");
        return 2;
    }
    vantrel::Dialogs dialogs;
    vantrel::ProgramSetup setup;
    setup.makerSite = QString::fromLocal8Bit(argv[1]);
    setup.programFolder = argv[2];
    return vantrel::RunProgram(argc, argv, dialogs, setup);
}
