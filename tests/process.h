// Runs a program as a child process with real pipes, for the tests that
// drive the game the way a player's shell does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProcessResult {
    int status = -1; // exit status, or 128 + signal number when killed
    std::string out;
    std::string err;
};

// Starts program with argv exactly as given (argv[0] included; an empty
// vector starts it with no arguments at all) in the directory cwd, writes
// input to its standard input, closes it, and collects both outputs until
// it ends. Extra environment entries ("NAME=value") are added to ours.
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &argv,
                         const std::string &input, const std::filesystem::path &cwd,
                         const std::vector<std::string> &extraEnv = {});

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
