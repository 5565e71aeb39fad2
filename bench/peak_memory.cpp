/*
 * Forks a child that executes the updater with its output discarded, waits for it to end, and
 * returns its exit code and peak resident memory.
 */
#include "measurements.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ChildUsage RunUpdaterMeasured(const std::vector<std::string>& args) {
    std::vector<std::string> argvStrings = {VELTOR_UPDATE_PATH};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argvStrings, so that vector must stay unchanged until execv has used
    // them.
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // The status texts are not wanted here; only the exit status and the memory.
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ChildUsage usage;
    if (child < 0) {
        return usage;
    }
    int status = 0;
    rusage resources{};
    ::wait4(child, &status, 0, &resources);
    // An exit code of 127 can mean that execv failed; -1 stands for a child ended by a signal.
    usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usage.peakResidentKiB = resources.ru_maxrss; // KiB on Linux
    return usage;
}
