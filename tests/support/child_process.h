// Starts one of the project's programs as a child process, its standard streams wired the way a
// test or the benchmark needs them. The tests and the benchmark start every child through it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// What one standard stream of the child is connected to.
enum class ChildStream {
    Pipe,       // a pipe whose read end this process gets
    NarrowPipe, // the same with room for one page only
    FullPipe,   // a pipe that is full from the start; its read end is held, never read
    Closed,     // not open at all when the program starts
    Null,       // /dev/null
};

struct SpawnedChild {
    pid_t pid = -1;
    int out = -1;    // the read end of stdout's pipe, -1 when there is none
    int err = -1;    // the read end of stderr's pipe, -1 when there is none
    int unread = -1; // the read end of a full pipe, held open so that the child's writes wait
};

// Starts argv[0] with argv and environment. The child has the usual signal handling whatever
// this process set up (nothing blocked; SIGINT, SIGTERM and SIGPIPE at their defaults) and none
// of this process's other descriptors. Throws std::runtime_error when it cannot start.
SpawnedChild SpawnChild(std::vector<std::string> argv, ChildStream out, ChildStream err,
                        std::vector<std::string> environment);

// This process's environment, for a child that needs nothing else.
std::vector<std::string> InheritedEnvironment();
