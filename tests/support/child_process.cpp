/*
 * Turns the two requested stream modes into file actions and starts the child with posix_spawn.
 * Each piped mode makes a close-on-exec pipe: its write end is duplicated onto the child's
 * descriptor 1 or 2, and its read end goes into the returned SpawnedChild, which closes nothing
 * itself, so the caller has to. The parent's own write ends are closed after the spawn, whether or
 * not it worked.
 */
#include "support/child_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

extern char** environ;

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int fds[2];
    // Close-on-exec keeps both ends out of the child; the copy that dup2 makes on descriptor 1 or
    // 2 lacks the flag and survives the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {fds[0], fds[1]};
}

// A pipe with room for one page.
Pipe MakeNarrowPipe() {
    const Pipe pipe = MakePipe();
    ::fcntl(pipe.write, F_SETPIPE_SZ, 4096);
    return pipe;
}

// A pipe whose buffer is already full, so that every write to it waits or fails.
Pipe MakeFullPipe() {
    const Pipe pipe = MakeNarrowPipe();
    // Non-blocking only while filling: the write that finds no room then fails and ends the loop,
    // where a blocking one would hang here. The old flags are put back because the child's
    // duplicate shares them, and its writes are meant to wait.
    const int flags = ::fcntl(pipe.write, F_GETFL);
    ::fcntl(pipe.write, F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipe.write, filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe.write, F_SETFL, flags);
    return pipe;
}

// The pointers to the strings, ended by a null pointer, as exec wants them.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    // The pointers lead into strings, which must outlive them unchanged. Two strings give three
    // pointers, the last one null.
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

SpawnedChild SpawnChild(std::vector<std::string> argv, ChildStream out, ChildStream err,
                        std::vector<std::string> environment) {
    SpawnedChild child;
    std::vector<char*> argvPointers = NullTerminated(argv);
    std::vector<char*> environmentPointers = NullTerminated(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The parent has to close these once the child has its copies; one left open would keep a
    // reader from seeing end of file when the child exits.
    std::vector<int> childEnds;
    for (const auto& [mode, fd, readEnd] :
         {std::tuple{out, STDOUT_FILENO, &child.out}, {err, STDERR_FILENO, &child.err}}) {
        if (mode == ChildStream::Closed) {
            posix_spawn_file_actions_addclose(&actions, fd);
            continue;
        }
        if (mode == ChildStream::Null) {
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
            continue;
        }
        const Pipe pipe = mode == ChildStream::FullPipe     ? MakeFullPipe()
                          : mode == ChildStream::NarrowPipe ? MakeNarrowPipe()
                                                            : MakePipe();
        posix_spawn_file_actions_adddup2(&actions, pipe.write, fd);
        childEnds.push_back(pipe.write);
        (mode == ChildStream::FullPipe ? child.unread : *readEnd) = pipe.read;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the two sets have no effect, and the child would inherit this process's
    // blocked and ignored signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn starts the child without copying this process's pages, so a child's peak
    // memory is its own.
    const int result = posix_spawn(&child.pid, argvPointers[0], &actions, &attributes,
                                   argvPointers.data(), environmentPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : childEnds) {
        ::close(fd);
    }
    // The caller gets no SpawnedChild on this path, so the read ends are closed here; a field
    // still at -1 never had a pipe.
    if (result != 0) {
        for (const int fd : {child.out, child.err, child.unread}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw std::runtime_error("cannot start " + argv.front());
    }
    return child;
}

std::vector<std::string> InheritedEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}
