// The file that the players share, through its own interface: locked,
// read and replaced, with what it leaves beside it and what the new file
// takes of the old one.

#include "game_driver.h"
#include "process.h"
#include "shared_file.h"
#include "skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A failure as the unit gives it, compared and printed whole; in the
// unit's namespace, where the comparisons look for them.
namespace highscore {

bool operator==(const Failure &a, const Failure &b)
{
    return a.step == b.step && a.error == b.error && a.bound == b.bound;
}

std::ostream &operator<<(std::ostream &out, const Failure &failure)
{
    return out << "step " << static_cast<int>(failure.step) << ", error " << failure.error << ", bound "
               << static_cast<int>(failure.bound);
}

} // namespace highscore

using namespace std::chrono_literals;
using highscore::Change;
using highscore::Failure;
using highscore::LockWait;

namespace {

constexpr LockWait quickWait{1000ms, 5000ms, 300ms, nullptr};
constexpr std::nullopt_t saved = std::nullopt;

// The names in dir, sorted.
std::vector<std::string> namesIn(const std::filesystem::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// That list stands alone in its directory, with mode and text: no new file
// is left beside it. It is made readable first, as any user may run this.
void expectAlone(const std::filesystem::path &list, mode_t mode, const std::string &text)
{
    EXPECT_EQ(modeOf(list), mode);
    ASSERT_EQ(chmod(list.c_str(), 0600), 0);
    EXPECT_EQ(readFile(list), text);
    EXPECT_EQ(namesIn(list.parent_path()), std::vector<std::string>{list.filename().string()});
}

// The own temporary name of this user's saves of "liste".
std::string ownTemp()
{
    return "liste.tmp.uid" + std::to_string(geteuid());
}

// An flock on a file held by this process through a descriptor of its own,
// as another game's would be.
struct HeldLock {
    explicit HeldLock(const std::filesystem::path &file) : fd(open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(fd, 0) << file;
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << file;
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    ~HeldLock() { close(fd); }
    const int fd;
};

// Replaces dir/liste with what change makes of it; the failure, or nothing
// when the call did not fail.
std::optional<Failure> replace(const std::filesystem::path &dir, const Change &change, std::size_t limit = 1024,
                               const LockWait &wait = quickWait)
{
    Failure failure;
    return highscore::replaceFile((dir / "liste").string(), limit, wait, change, failure)
               ? std::nullopt
               : std::optional<Failure>(failure);
}

// Replaces dir/liste with text.
std::optional<Failure> replaceWith(const std::filesystem::path &dir, const std::string &text, std::size_t limit = 1024,
                                   const LockWait &wait = quickWait)
{
    return replace(
        dir, [&text](const std::string &) { return std::optional<std::string>(text); }, limit, wait);
}

// A program of the acl package run on file; its output, or nothing when
// it is missing or failed (a file system without ACLs).
std::optional<std::string> acl(const std::vector<std::string> &argv)
{
    const std::string program = findProgram(argv[0]);
    if (program.empty()) {
        return std::nullopt;
    }
    const ProcessResult result = runProcess(program, argv, "", "/");
    return result.status == 0 ? std::optional<std::string>(result.out) : std::nullopt;
}

std::string aclOf(const std::filesystem::path &file)
{
    return acl({"getfacl", "-n", "-c", "-p", file.string()}).value_or("getfacl failed");
}

TEST(SharedFile, AChangeSeesWhatTheFileHoldsAndMayLeaveItAsItIs)
{
    const TempDir dir;
    const std::filesystem::path list = dir.path() / "liste";
    writeFile(list, "alt\n");
    std::vector<std::string> seen;
    const Change keep = [&seen](const std::string &current) {
        seen.push_back(current);
        return std::optional<std::string>();
    };
    EXPECT_EQ(replace(dir.path(), keep), saved);
    EXPECT_EQ(seen, std::vector<std::string>{"alt\n"});
    EXPECT_EQ(readFile(list), "alt\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"liste"});

    // A missing file is made empty, to be locked, and stays so.
    std::filesystem::remove(list);
    seen.clear();
    EXPECT_EQ(replace(dir.path(), keep), saved);
    EXPECT_EQ(seen, std::vector<std::string>{""});
    EXPECT_TRUE(std::filesystem::is_regular_file(list));
    EXPECT_EQ(readFile(list), "");
}

TEST(SharedFile, NothingPastTheLimitIsReadOrWritten)
{
    const TempDir dir;
    const std::filesystem::path list = dir.path() / "liste";
    const std::string full(1048576, 'x');
    writeFile(list, full + "y");
    Failure failure;
    EXPECT_FALSE(highscore::readFile(list.string(), 1048576, failure).has_value());
    EXPECT_EQ(failure, Failure{Failure::Step::tooLong});
    EXPECT_EQ(replaceWith(dir.path(), "neu\n", 1048576), Failure{Failure::Step::tooLong});
    EXPECT_EQ(readFile(list).size(), 1048577u) << "the file changed";

    writeFile(list, full);
    const std::optional<std::string> read = highscore::readFile(list.string(), 1048576, failure);
    ASSERT_TRUE(read.has_value()) << failure;
    EXPECT_EQ(read->size(), 1048576u);

    // A new text one byte over the bound is refused and changes nothing;
    // one of exactly the bound replaces the file.
    EXPECT_EQ(replaceWith(dir.path(), full + "z", 1048576), Failure{Failure::Step::newTooLong});
    EXPECT_TRUE(readFile(list) == full) << "the file changed";
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"liste"});
    const std::string other(1048576, 'o');
    EXPECT_EQ(replaceWith(dir.path(), other, 1048576), saved);
    EXPECT_TRUE(readFile(list) == other) << "the file was not replaced";
}

std::atomic<int> waitingCalls{0};

void countWaiting(const std::string & /*name*/)
{
    ++waitingCalls;
}

TEST(SharedFile, AWaitEndsAtTheStallAndNeverTouchesRand)
{
    const TempDir dir;
    writeFile(dir.path() / "liste", "");
    const HeldLock held(dir.path() / "liste");
    waitingCalls = 0;
    // rand()'s sequence belongs to the puzzle: glibc's third value after
    // srand(7) must still be the third, however long the wait.
    std::srand(7);
    EXPECT_EQ(std::rand(), 1045618677);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(replaceWith(dir.path(), "neu\n", 1024, {100ms, 5000ms, 30ms, countWaiting}),
              (Failure{Failure::Step::lock, EWOULDBLOCK, Failure::Bound::stall}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(waitingCalls, 1);
    EXPECT_EQ(std::rand(), 1863967299);
    EXPECT_EQ(std::rand(), 1272579899);
}

// Writes to standard output and standard error, as the game's notice does
// while a save waits for the lock.
void writeToStandardStreams(const std::string & /*name*/)
{
    ++waitingCalls;
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        EXPECT_EQ(write(stream, "Meldung\n", 8), -1) << "descriptor " << stream << " is open";
    }
}

TEST(SharedFile, NoDescriptorOfASaveIsAStandardStream)
{
    // With standard output and error closed, a descriptor that the save
    // opens must not take their numbers: a notice written while it waits
    // would land in the list.
    const TempDir dir;
    const std::filesystem::path list = dir.path() / "liste";
    writeFile(list, "alt\n");
    const HeldLock held(list);
    waitingCalls = 0;
    std::fflush(nullptr);
    const int out = dup(STDOUT_FILENO);
    const int err = dup(STDERR_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    const std::optional<Failure> failure = replaceWith(dir.path(), "neu\n", 1024,
                                                       {50ms, 1000ms, 1ms, writeToStandardStreams});
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    EXPECT_EQ(failure, (Failure{Failure::Step::lock, EWOULDBLOCK, Failure::Bound::stall}));
    EXPECT_EQ(waitingCalls, 1);
    EXPECT_EQ(readFile(list), "alt\n");
}

// What changeDuringWait does to list while a save waits for its lock:
// rewrites it in place, gives it mode, and lets the lock go.
struct DuringWait {
    std::filesystem::path list;
    mode_t mode = 0;
    std::unique_ptr<HeldLock> held;
};
DuringWait duringWait;

void changeDuringWait(const std::string & /*name*/)
{
    writeFile(duringWait.list, "waehrend\n");
    EXPECT_EQ(chmod(duringWait.list.c_str(), duringWait.mode), 0);
    duringWait.held.reset();
}

TEST(SharedFile, WhatTheFileHoldsAndWhoMayReadItAreTakenAfterTheWait)
{
    // While a save waits for the lock, the list is rewritten in place and
    // its mode changed, and then the lock comes free: the save takes the
    // bytes and the mode as they are then, and where the saver may no
    // longer read the list, nothing is replaced. Root reads every file.
    struct Case {
        const char *label;
        mode_t mode;
        std::optional<Failure> failure;
    };
    const std::vector<Case> cases = {
        {"chmod 600", 0600, saved},
        {"the saver's read taken", 0200, Failure{Failure::Step::open, EACCES}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.failure && geteuid() == 0) {
            continue;
        }
        const TempDir dir;
        const std::filesystem::path list = dir.path() / "liste";
        writeFile(list, "alt\n");
        ASSERT_EQ(chmod(list.c_str(), 0644), 0);
        duringWait = {list, c.mode, std::make_unique<HeldLock>(list)};
        std::vector<std::string> seen;
        const Change change = [&seen](const std::string &current) {
            seen.push_back(current);
            return std::optional<std::string>("neu\n");
        };
        EXPECT_EQ(replace(dir.path(), change, 1024, {1000ms, 5000ms, 1ms, changeDuringWait}), c.failure);
        EXPECT_EQ(seen, c.failure ? std::vector<std::string>{} : std::vector<std::string>{"waehrend\n"});
        expectAlone(list, c.mode, c.failure ? "waehrend\n" : "neu\n");
    }
}

TEST(SharedFile, AListReplacedAgainAndAgainIsWaitedForUpToTheWholeBound)
{
    // Another "save" replaces the locked list every 20 ms, so the stall of
    // 100 ms never ends the wait; the whole bound of 300 ms does.
    const TempDir dir;
    const std::filesystem::path list = dir.path() / "liste";
    writeFile(list, "");
    std::atomic<bool> stop{false};
    auto first = std::make_unique<HeldLock>(list);
    std::thread saver([&, held = std::move(first)]() mutable {
        for (int round = 0; !stop && round < 80; ++round) {
            std::this_thread::sleep_for(20ms);
            const std::filesystem::path next = dir.path() / ("neu" + std::to_string(round));
            writeFile(next, "");
            auto nextHeld = std::make_unique<HeldLock>(next);
            std::filesystem::rename(next, list);
            held = std::move(nextHeld);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const std::optional<Failure> failure = replaceWith(dir.path(), "neu\n", 1024, {100ms, 300ms, 30ms, nullptr});
    const auto waited = std::chrono::steady_clock::now() - start;
    stop = true;
    saver.join();
    EXPECT_EQ(failure, (Failure{Failure::Step::lock, EWOULDBLOCK, Failure::Bound::total}));
    EXPECT_GE(waited, 300ms);
}

TEST(SharedFile, ALeftoverAtTheOwnTempNameGoesBeforeTheNewFileIsMade)
{
    const TempDir dir;
    writeFile(dir.path() / "liste", "alt\n");
    writeFile(dir.path() / ownTemp(), "Rest eines abgebrochenen Spiels\n");
    EXPECT_EQ(replaceWith(dir.path(), "neu\n"), saved);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"liste"});
    EXPECT_EQ(readFile(dir.path() / "liste"), "neu\n");
}

TEST(SharedFile, WhatALiveSaveOrNoOneMayRemoveStaysAtTheOwnTempName)
{
    // A file at the own name that someone holds locked is a live save's
    // temporary file; a symlink and a directory are no leftover of a save.
    // Each stays as it is, and the save goes to a random name instead.
    struct Plant {
        const char *label;
        void (*make)(const std::filesystem::path &at);
    };
    const Plant plants[] = {
        {"a locked file", [](const std::filesystem::path &at) { writeFile(at, "lebt\n"); }},
        {"a symlink", [](const std::filesystem::path &at) { std::filesystem::create_symlink("liste", at); }},
        {"a directory", [](const std::filesystem::path &at) { std::filesystem::create_directory(at); }},
    };
    for (const Plant &plant : plants) {
        SCOPED_TRACE(plant.label);
        const TempDir dir;
        const std::filesystem::path own = dir.path() / ownTemp();
        writeFile(dir.path() / "liste", "alt\n");
        plant.make(own);
        std::optional<HeldLock> held;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(own))) {
            held.emplace(own);
        }
        EXPECT_EQ(replaceWith(dir.path(), "neu\n"), saved);
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"liste", ownTemp()}));
        EXPECT_EQ(readFile(dir.path() / "liste"), "neu\n");
        if (held) {
            EXPECT_EQ(readFile(own), "lebt\n");
        }
    }
}

TEST(SharedFile, ChangesOfModeWhileTheNewFileIsWrittenAreNeverUndone)
{
    // change runs after the file's access was read and before the new
    // file is written, as a chmod would come while a save writes. However
    // many come, the new file has the last; where the saver may no longer
    // read the file, nothing is replaced. Root reads every file.
    struct Case {
        const char *label;
        std::vector<mode_t> chmods; // one by each call of change, in turn
        std::optional<Failure> failure;
        std::size_t calls;
    };
    const std::vector<Case> cases = {
        {"one chmod", {0600}, saved, 2},
        {"a second chmod after the first was seen", {0640, 0600}, saved, 3},
        {"the saver's read taken", {0200}, Failure{Failure::Step::open, EACCES}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.failure && geteuid() == 0) {
            continue;
        }
        const TempDir dir;
        const std::filesystem::path list = dir.path() / "liste";
        writeFile(list, "alt\n");
        ASSERT_EQ(chmod(list.c_str(), 0644), 0);
        std::size_t calls = 0;
        const Change change = [&](const std::string &current) {
            EXPECT_EQ(current, "alt\n");
            if (calls < c.chmods.size()) {
                EXPECT_EQ(chmod(list.c_str(), c.chmods[calls]), 0);
            }
            ++calls;
            return std::optional<std::string>("neu\n");
        };
        EXPECT_EQ(replace(dir.path(), change), c.failure);
        EXPECT_EQ(calls, c.calls);
        expectAlone(list, c.chmods.back(), c.failure ? "alt\n" : "neu\n");
    }
}

TEST(SharedFile, ChangesThatNeverEndEndTheSaveAfterItsRounds)
{
    // Someone who keeps changing the file's mode cannot keep a save going.
    const TempDir dir;
    const std::filesystem::path list = dir.path() / "liste";
    writeFile(list, "alt\n");
    int calls = 0;
    const Change change = [&](const std::string &) {
        EXPECT_EQ(chmod(list.c_str(), ++calls % 2 == 0 ? 0644 : 0600), 0);
        return std::optional<std::string>("neu\n");
    };
    EXPECT_EQ(replace(dir.path(), change), (Failure{Failure::Step::lock, 0, Failure::Bound::rounds}));
    EXPECT_EQ(calls, 100);
    EXPECT_EQ(readFile(list), "alt\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"liste"});
}

TEST(SharedFile, AFileReplacedFromOutsideDuringASaveIsReadAgain)
{
    // A restore (cp and mv) replaces the file while a save writes, so the
    // save's lock no longer holds it: the save locks and reads the file
    // that the name holds now, and changes that.
    const TempDir dir;
    const std::filesystem::path list = dir.path() / "liste";
    writeFile(list, "alt\n");
    std::vector<std::string> seen;
    const Change change = [&](const std::string &current) {
        if (seen.empty()) {
            writeFile(dir.path() / "restored", "von aussen\n");
            std::filesystem::rename(dir.path() / "restored", list);
        }
        seen.push_back(current);
        return std::optional<std::string>(current + "neu\n");
    };
    EXPECT_EQ(replace(dir.path(), change), saved);
    EXPECT_EQ(seen, (std::vector<std::string>{"alt\n", "von aussen\n"}));
    EXPECT_EQ(readFile(list), "von aussen\nneu\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"liste"});
}

// What a test of ACLs needs: setfacl, and a temporary directory whose file
// system keeps them.
class SharedFileAcl : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> why = whyNoAcl(dir.path())) {
            GTEST_SKIP() << *why;
        }
        writeFile(list, "alt\n");
    }

    const TempDir dir;
    const std::filesystem::path list = dir.path() / "liste";
};

TEST_F(SharedFileAcl, TheListsAclIsKeptEntryByEntry)
{
    // The group bits of a list with an ACL are its mask: a plain 0660
    // would let the whole group write where only one user may.
    std::filesystem::permissions(list, std::filesystem::perms(0640));
    ASSERT_TRUE(acl({"setfacl", "-m", "u:12345:rw", list.string()}));
    EXPECT_EQ(replaceWith(dir.path(), "neu\n"), saved);
    EXPECT_EQ(aclOf(list), "user::rw-\nuser:12345:rw-\ngroup::r--\nmask::rw-\nother::---\n\n");
    EXPECT_EQ(readFile(list), "neu\n");
}

TEST_F(SharedFileAcl, NoAclComesFromTheDirectorysDefault)
{
    // The owner took the ACL off the list; the directory's default would
    // give it back to the new file.
    std::filesystem::permissions(list, std::filesystem::perms(0640));
    ASSERT_TRUE(acl({"setfacl", "-d", "-m", "u:12345:rw", dir.path().string()}));
    EXPECT_EQ(replaceWith(dir.path(), "neu\n"), saved);
    EXPECT_EQ(aclOf(list), "user::rw-\ngroup::r--\nother::---\n\n");
    EXPECT_EQ(modeOf(list), 0640u);
}

TEST_F(SharedFileAcl, AChangeMadeWhileTheNewFileIsWrittenIsKept)
{
    // The change comes after the save read the list's access and before
    // the rename: the new file must take it, not undo it.
    struct Change {
        const char *label;
        std::vector<std::string> command; // run on the list
        bool rootOnly;
        std::string acl; // getfacl of the new list
        mode_t mode;
    };
    const Change changes[] = {
        {"chmod 600", {"chmod", "600"}, false, "user::rw-\ngroup::---\nother::---\n\n", 0600},
        {"setfacl",
         {"setfacl", "-m", "u:12345:r"},
         false,
         "user::rw-\nuser:12345:r--\ngroup::r--\nmask::r--\nother::r--\n\n",
         0644},
        {"chgrp", {"chgrp", "12346"}, true, "user::rw-\ngroup::r--\nother::r--\n\n", 0644},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.label);
        if (change.rootOnly && geteuid() != 0) {
            continue;
        }
        std::filesystem::permissions(list, std::filesystem::perms(0644));
        ASSERT_TRUE(acl({"setfacl", "-b", list.string()}));
        bool changed = false;
        const highscore::Change during = [&](const std::string &) {
            if (!changed) {
                changed = true;
                std::vector<std::string> argv = change.command;
                argv.push_back(list.string());
                const ProcessResult run = runProcess(findProgram(argv[0]), argv, "", "/");
                EXPECT_EQ(run.status, 0) << run.err;
            }
            return std::optional<std::string>("neu\n");
        };
        EXPECT_EQ(replace(dir.path(), during), saved);
        EXPECT_EQ(aclOf(list), change.acl);
        EXPECT_EQ(modeOf(list), change.mode);
        struct stat status {};
        ASSERT_EQ(stat(list.c_str(), &status), 0);
        EXPECT_EQ(status.st_gid, change.rootOnly ? 12346u : getegid());
    }
}

} // namespace
