// The application: runs the main dialog as the program's only window; the program ends when
// the dialog closes.
#pragma once

class CUpdaterApp {
  public:
    // Returns the process's exit code.
    int InitInstance(int& argc, char** argv);
};

extern CUpdaterApp theApp;
