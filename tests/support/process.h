// Runs a program as a child process with real pipes, for the tests that
// drive the game the way a player's shell does.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int status = -1;       // exit status, or 128 + signal number when killed
    bool timedOut = false; // killed with SIGKILL for running past its timeout
    std::string out;
    std::string err;
};

// Descriptors of the caller's that a child gets as its standard output or
// standard error in place of the harness's pipe; -1 keeps the pipe. The
// harness neither reads nor closes them, and the result's out or err stays
// empty for them.
struct Streams {
    int out = -1;
    int err = -1;
};

// Starts program with argv exactly as given (argv[0] included; an empty
// vector starts it with no arguments at all) in the directory cwd, writes
// input to its standard input, closes it, and collects both outputs until
// it ends, as a Session does: input the child does not read is dropped, and
// a child still running after timeout is killed (status 128 + SIGKILL,
// timedOut set).
// The child's environment is ours with LC_ALL=C.UTF-8 and TZ=UTC0, so
// that it runs in a UTF-8 locale and in UTC whatever ours is; extra
// entries ("NAME=value") are added and replace any of those with the same
// name. Safe to call from several threads at once.
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &argv, const std::string &input,
                         const std::filesystem::path &cwd, const std::vector<std::string> &extraEnv = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(20), Streams streams = {});

// A program run as a child process and driven one step at a time, as a
// player at a terminal would: read what it wrote so far, answer, read on.
// Input is queued and fed to the child whenever its pipe has room, while
// both outputs are drained, so neither side ever blocks on a full pipe:
// every call that waits (readUntil, flush, wait) does both. Starting it
// throws std::runtime_error when the pipes or the fork fail; a program that
// cannot be run ends with status 127, one that cannot enter cwd with 126.
// The child starts with SIGPIPE at its default and no signal blocked, as
// from a shell. A program that links the harness ignores SIGPIPE itself, so
// that a child that stopped reading gives EPIPE, not death. Each session
// belongs to one thread at a time; sessions in different threads are
// independent. A session that is still running when it goes is killed and
// reaped.
class Session {
public:
    Session(const std::string &program, const std::vector<std::string> &argv, const std::filesystem::path &cwd,
            const std::vector<std::string> &extraEnv = {}, Streams streams = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Reads standard output until it holds text after the part that earlier
    // calls consumed; that part then ends behind text. False when the child
    // closed its output or the timeout passed first.
    bool readUntil(const std::string &text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Queues text for the child's standard input and writes at once what
    // its pipe takes without waiting; the rest follows in the calls that
    // wait. False, and text is dropped, when the input was closed or the
    // child is known to no longer read it (earlier input hit EPIPE).
    bool write(const std::string &text);
    // Waits until the child has taken all queued input, draining both
    // outputs meanwhile. False when the child stopped reading first (the
    // rest is dropped) or the timeout passed with input still queued.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends the child's input once the queued input is written: at once when
    // none is queued, otherwise in the call that writes its last byte.
    void closeInput();
    // Closes the input, feeds what is still queued and collects both outputs
    // until the child closes them, then reaps it. A child still running at
    // the timeout is killed with SIGKILL, and timedOut() says so, as does the
    // result's timedOut. The result
    // holds everything the child wrote during the whole session.
    ProcessResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Everything read from standard output so far.
    const std::string &out() const { return result_.out; }
    const std::string &err() const { return result_.err; }
    bool timedOut() const { return result_.timedOut; }
    pid_t pid() const { return pid_; }

private:
    // Waits at most until deadline for output to read or, with input queued,
    // for room in the input pipe, and handles what is ready. False once the
    // deadline passed or there is nothing left to wait for: both outputs
    // closed and no input queued.
    bool pump(std::chrono::steady_clock::time_point deadline);
    // Writes as much of the queued input as the pipe takes without waiting,
    // and closes the input when it is drained and closing was asked for or
    // when the child no longer reads it.
    void feed();
    // Reaps the child, waiting for it until deadline at most; one still
    // running then is killed first.
    void reap(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1; // our pipe ends, -1 once closed
    std::string pending_;               // input queued and not yet written
    bool closing_ = false;              // closeInput was called
    bool inputBroken_ = false;          // the child stopped reading its input
    std::size_t consumed_ = 0;          // how much of out() readUntil has passed
    bool reaped_ = false;
    ProcessResult result_;
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole contents of a file; empty if it cannot be read.
std::string readFile(const std::filesystem::path &file);
void writeFile(const std::filesystem::path &file, const std::string &contents);

// The full path of a program found on PATH or in the system's program
// directories; empty when there is none.
std::string findProgram(const std::string &name);

// A descriptor, closed when it goes.
struct Descriptor {
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor();
    const int fd;
};
