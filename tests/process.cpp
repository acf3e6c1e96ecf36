#include "process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h> // environ, with _GNU_SOURCE as g++ and clang++ define it

namespace {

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

// The environment for a child: ours, with every entry of extra added and
// replacing ours of the same name.
std::vector<std::string> childEnvironment(const std::vector<std::string> &extra)
{
    const auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string own = *entry;
        bool replaced = false;
        for (const std::string &added : extra) {
            replaced = replaced || nameOf(added) == nameOf(own);
        }
        if (!replaced) {
            entries.push_back(own);
        }
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

Child spawn(const std::string &program, const std::vector<std::string> &argv, const std::filesystem::path &cwd,
            const std::vector<std::string> &extraEnv)
{
    int in[2];
    int out[2];
    int err[2];
    check(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");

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

    // A child that writes to a closed pipe must see EPIPE, not kill us.
    signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        // The child starts with the default disposition, as from a shell.
        signal(SIGPIPE, SIG_DFL);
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
    close(out[1]);
    close(err[1]);
    return Child{pid, in[1], out[0], err[0]};
}

// Waits for the child pid to end and returns its status as ProcessResult
// reports it.
int reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        check(errno == EINTR, "waitpid");
    }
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

// Writes once to the input fd if poll found it ready: as much of input from
// written on as the pipe takes. Once all of it is written, or the child
// no longer reads, fd is closed and set to -1.
void writeReady(const pollfd &polled, int &fd, const std::string &input, std::size_t &written)
{
    if (fd < 0 || (polled.revents & (POLLOUT | POLLERR | POLLHUP)) == 0) {
        return;
    }
    const ssize_t put = write(fd, input.data() + written, input.size() - written);
    if (put > 0) {
        written += static_cast<std::size_t>(put);
    }
    if (put < 0 || written == input.size()) {
        close(fd);
        fd = -1;
    }
}

} // namespace

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &argv, const std::string &input,
                         const std::filesystem::path &cwd, const std::vector<std::string> &extraEnv)
{
    Child child = spawn(program, argv, cwd, extraEnv);

    // Feed the input and drain both outputs at once, so that neither side
    // can block on a full pipe.
    ProcessResult result;
    std::size_t written = 0;
    if (input.empty()) {
        close(child.in);
        child.in = -1;
    }
    while (child.out >= 0 || child.err >= 0 || child.in >= 0) {
        pollfd fds[3] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}, {child.in, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            check(errno == EINTR, "poll");
            continue;
        }
        readReady(fds[0], child.out, result.out);
        readReady(fds[1], child.err, result.err);
        writeReady(fds[2], child.in, input, written);
    }
    result.status = reap(child.pid);
    return result;
}

Session::Session(const std::string &program, const std::vector<std::string> &argv, const std::filesystem::path &cwd,
                 const std::vector<std::string> &extraEnv)
{
    const Child child = spawn(program, argv, cwd, extraEnv);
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

bool Session::pump(std::chrono::steady_clock::time_point deadline)
{
    if (out_ < 0 && err_ < 0) {
        return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0) {
        check(errno == EINTR, "poll");
        return true;
    }
    readReady(fds[0], out_, result_.out);
    readReady(fds[1], err_, result_.err);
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

bool Session::write(const std::string &text) const
{
    std::size_t written = 0;
    while (in_ >= 0 && written < text.size()) {
        const ssize_t put = ::write(in_, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    return in_ >= 0;
}

void Session::closeInput()
{
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

ProcessResult Session::wait(std::chrono::milliseconds timeout)
{
    closeInput();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pump(deadline)) {
    }
    if (out_ >= 0 || err_ >= 0) {
        // Still writing, or still holding its outputs open, at the deadline.
        timedOut_ = true;
        kill(pid_, SIGKILL);
    }
    result_.status = reap(pid_);
    reaped_ = true;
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
