/*
 * Hands the command line to the global application object, whose result becomes the exit code.
 */
#include "ui/updater_app.h"

CUpdaterApp theApp;

int main(int argc, char** argv) {
    return theApp.InitInstance(argc, argv);
}
