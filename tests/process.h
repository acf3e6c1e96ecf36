// Runs a program as a child process with real pipes, for the tests that
// drive the game the way a player's shell does.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int status = -1; // exit status, or 128 + signal number when killed
    std::string out;
    std::string err;
};

// Starts program with argv exactly as given (argv[0] included; an empty
// vector starts it with no arguments at all) in the directory cwd, writes
// input to its standard input, closes it, and collects both outputs until
// it ends. Extra environment entries ("NAME=value") are added to ours and
// replace any of ours with the same name.
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &argv, const std::string &input,
                         const std::filesystem::path &cwd, const std::vector<std::string> &extraEnv = {});

// A program run as a child process and driven one step at a time, as a
// player at a terminal would: read what it wrote so far, answer, read on.
// Both outputs are drained whenever it is read, so the child never blocks
// on a full pipe. Starting it throws std::runtime_error when the pipes or
// the fork fail; a program that cannot be run ends with status 127.
// A session that is still running when it goes is killed and reaped.
class Session {
public:
    Session(const std::string &program, const std::vector<std::string> &argv, const std::filesystem::path &cwd,
            const std::vector<std::string> &extraEnv = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Reads standard output until it holds text after the part that earlier
    // calls consumed; that part then ends behind text. False when the child
    // closed its output or the timeout passed first.
    bool readUntil(const std::string &text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Writes all of text to the child's standard input; false when the
    // child no longer reads it.
    bool write(const std::string &text) const;
    void closeInput();
    // Closes the input, collects both outputs until the child closes them
    // and reaps it. A child still running at the timeout is killed with
    // SIGKILL, and timedOut() says so. The result holds everything the child
    // wrote during the whole session.
    ProcessResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Everything read from standard output so far.
    const std::string &out() const { return result_.out; }
    const std::string &err() const { return result_.err; }
    bool timedOut() const { return timedOut_; }
    pid_t pid() const { return pid_; }

private:
    // Reads what is ready on either output, waiting at most until deadline.
    // False once the deadline passed or both outputs are closed.
    bool pump(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::size_t consumed_ = 0; // how much of out() readUntil has passed
    bool timedOut_ = false;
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
