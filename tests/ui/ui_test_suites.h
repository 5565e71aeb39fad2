// The test classes of ui_tests, each run by the common main.
#pragma once

int RunUpdateThroughDialogTests(int argc, char** argv);
int RunDialogChoicesTests(int argc, char** argv);
int RunAboutBoxTests(int argc, char** argv);
