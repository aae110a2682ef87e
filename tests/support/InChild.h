// Running a piece of a test in a child process: a command that would hang (waiting on a FIFO, reading a
// device that never ends) fails the test after a while instead of hanging the run, and limits set for
// the child (its memory, the size of the files it writes) leave the test process alone.
#pragma once

#include <chrono>
#include <csignal>
#include <exception>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace strandel::test {

// Runs fn in a child process and returns what it returns. A child still running after the given time
// (waiting on a FIFO, reading a device that never ends) is killed and "timed out" returned; its memory is
// bounded so that an endless read fails there instead of filling the machine.
inline std::string InChild(const std::function<std::string()>& fn, int seconds = 20)
{
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit limit { 2ul << 30, 2ul << 30 };
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        std::string out;
        try {
            out = fn();
        } catch (const std::exception& e) {
            out = std::string("unexpected error: ") + e.what();
        }
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd p { fds[0], POLLIN, 0 };
        if (left <= 0 || ::poll(&p, 1, int(left)) == 0) {
            ::kill(pid, SIGKILL);
            out = "timed out";
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

} // namespace strandel::test
