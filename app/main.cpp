/*
 * Hands the command line and one Dialogs object to RunProgram.
 */
#include "app/Dialogs.h"
#include "app/Program.h"

int main(int argc, char** argv) {
    vantrel::Dialogs dialogs;
    return vantrel::RunProgram(argc, argv, dialogs);
}
