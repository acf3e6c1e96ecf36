#include "process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h> // environ, with _GNU_SOURCE as g++ and clang++ define it

namespace {

// A child that stopped reading its input must give EPIPE, not end the test
// program; the children themselves start with SIGPIPE at its default.
const bool sigpipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

void check(bool ok, const char *what)
{
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

// A started child and our ends of its three pipes.
struct Child {
    pid_t pid;
    int in, out, err;
};

// The environment for a child: ours, with LC_ALL=C.UTF-8, so that the game
// shows names as a player's UTF-8 terminal does whatever locale the tests
// run in (CI may have no LANG at all), and TZ=UTC0, so that the table's
// dates are the file's whatever zone the machine is in; with every entry
// of extra added and replacing ours, LC_ALL and TZ among them, of the same
// name.
std::vector<std::string> childEnvironment(const std::vector<std::string> &extra)
{
    const auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> added = {"LC_ALL=C.UTF-8", "TZ=UTC0"};
    for (const std::string &entry : extra) {
        std::erase_if(added, [&](const std::string &given) { return nameOf(given) == nameOf(entry); });
        added.push_back(entry);
    }
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string own = *entry;
        bool replaced = false;
        for (const std::string &given : added) {
            replaced = replaced || nameOf(given) == nameOf(own);
        }
        if (!replaced) {
            entries.push_back(own);
        }
    }
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

// A pipe for one of the child's outputs, or the caller's descriptor in
// place of the child's end, with none of ours.
void outputPipe(int given, int ends[2])
{
    if (given >= 0) {
        ends[0] = -1;
        ends[1] = given;
        return;
    }
    check(pipe2(ends, O_CLOEXEC) == 0, "pipe");
}

Child spawn(const std::string &program, const std::vector<std::string> &argv, const std::filesystem::path &cwd,
            const std::vector<std::string> &extraEnv, Streams streams)
{
    check(sigpipeIgnored, "signal");
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec, so that a child started by another thread at the same
    // time holds no end of these pipes and cannot keep them open.
    check(pipe2(in, O_CLOEXEC) == 0, "pipe");
    outputPipe(streams.out, out);
    outputPipe(streams.err, err);
    // Our end of the input never blocks, as the harness waits in poll; the
    // child reads its end as it would read a shell's pipe.
    check(fcntl(in[1], F_SETFL, O_NONBLOCK) == 0, "fcntl");

    // Everything the child needs is made before the fork: after it, in a
    // process with threads, only async-signal-safe calls are allowed.
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> envStrings = childEnvironment(extraEnv);
    std::vector<char *> env;
    env.reserve(envStrings.size() + 1);
    for (std::string &entry : envStrings) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    sigset_t noSignals;
    sigemptyset(&noSignals);

    const pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        // The child starts as from a shell, whatever this thread had set.
        signal(SIGPIPE, SIG_DFL);
        sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execve(program.c_str(), args.data(), env.data());
        _exit(127);
    }
    close(in[0]);
    if (streams.out < 0) {
        close(out[1]);
    }
    if (streams.err < 0) {
        close(err[1]);
    }
    return Child{pid, in[1], out[0], err[0]};
}

// The status of a child as waitpid gave it, as ProcessResult reports it.
int exitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads once from the output fd if poll found it ready, and appends what
// came to text. At its end, or on an error other than EINTR, fd is closed
// and set to -1.
void readReady(const pollfd &polled, int &fd, std::string &text)
{
    if (fd < 0 || (polled.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return;
    }
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
    }
}

} // namespace

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &argv, const std::string &input,
                         const std::filesystem::path &cwd, const std::vector<std::string> &extraEnv,
                         std::chrono::milliseconds timeout, Streams streams)
{
    Session child(program, argv, cwd, extraEnv, streams);
    child.write(input); // a child that reads none of it is no failure here
    return child.wait(timeout);
}

Session::Session(const std::string &program, const std::vector<std::string> &argv, const std::filesystem::path &cwd,
                 const std::vector<std::string> &extraEnv, Streams streams)
{
    const Child child = spawn(program, argv, cwd, extraEnv, streams);
    pid_ = child.pid;
    in_ = child.in;
    out_ = child.out;
    err_ = child.err;
}

Session::~Session()
{
    if (!reaped_) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (const int fd : {in_, out_, err_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void Session::feed()
{
    while (in_ >= 0 && !pending_.empty()) {
        const ssize_t put = ::write(in_, pending_.data(), pending_.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno == EAGAIN) {
            return; // the pipe is full; the next pump goes on
        }
        if (put < 0) {
            inputBroken_ = true; // EPIPE: the child closed its input or ended
            pending_.clear();
            break;
        }
        pending_.erase(0, static_cast<std::size_t>(put));
    }
    if (in_ >= 0 && (closing_ || inputBroken_)) {
        close(in_);
        in_ = -1;
    }
}

bool Session::pump(std::chrono::steady_clock::time_point deadline)
{
    const bool feeding = in_ >= 0 && !pending_.empty();
    if (out_ < 0 && err_ < 0 && !feeding) {
        return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {feeding ? in_ : -1, POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) {
        check(errno == EINTR, "poll");
        return true;
    }
    readReady(fds[0], out_, result_.out);
    readReady(fds[1], err_, result_.err);
    if (fds[2].revents != 0) {
        feed();
    }
    return true;
}

bool Session::readUntil(const std::string &text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t at = result_.out.find(text, consumed_);
        if (at != std::string::npos) {
            consumed_ = at + text.size();
            return true;
        }
        if (out_ < 0 || !pump(deadline)) {
            return false;
        }
    }
}

bool Session::write(const std::string &text)
{
    if (in_ < 0 || closing_) {
        return false;
    }
    pending_ += text;
    feed();
    return !inputBroken_;
}

bool Session::flush(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pending_.empty() && pump(deadline)) {
    }
    return pending_.empty() && !inputBroken_;
}

void Session::closeInput()
{
    closing_ = true;
    feed();
}

void Session::reap(std::chrono::steady_clock::time_point deadline)
{
    // The outputs close a moment before the child can be reaped, so a
    // child that is ending is found by trying again shortly.
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        check(done >= 0 || errno == EINTR, "waitpid");
        if (done > 0) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result_.timedOut = true;
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0) {
                check(errno == EINTR, "waitpid");
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    result_.status = exitStatus(status);
    reaped_ = true;
}

ProcessResult Session::wait(std::chrono::milliseconds timeout)
{
    closeInput();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pump(deadline)) {
    }
    if (out_ >= 0 || err_ >= 0) {
        // Still writing, or its outputs still held open, at the deadline.
        result_.timedOut = true;
        kill(pid_, SIGKILL);
    }
    reap(deadline);
    return result_;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "duplicateGame-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

void writeFile(const std::filesystem::path &file, const std::string &contents)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << contents;
}

std::string findProgram(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream directories(std::string(path != nullptr ? path : "") + ":/usr/bin:/bin:/usr/sbin:/sbin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / name;
        if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

Descriptor::~Descriptor()
{
    if (fd >= 0) {
        close(fd);
    }
}
