/*
 * Plays the game as a child process and turns what it prints or leaves on disk into values that
 * checks can compare. A game is started directly or behind a wrapper command such as strace, fed a
 * count, and answered with the duplicate found in its own number line. The parsers work on
 * captured text alone, so they serve a live Session and a finished result alike. Unexpected output
 * is reported as a non-fatal GoogleTest failure, after which the helpers still return a value.
 */
#include "game_driver.h"
#include "highscore_cases.h"
#include "skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include <sys/stat.h>

std::unique_ptr<Session> startGame(const std::filesystem::path &dir, const std::string &name,
                                   const std::vector<std::string> &wrapper, const std::vector<std::string> &extraEnv)
{
    std::vector<std::string> argv = wrapper;
    argv.push_back(gamePath);
    argv.push_back(name);
    // The program is started by execve, which does not search PATH, so a wrapper must begin with a
    // usable path. The wrapper's own arguments come first, then the game and the player's name.
    const std::string program = wrapper.empty() ? gamePath : wrapper.front();
    return std::make_unique<Session>(program, argv, dir, extraEnv);
}

// Returns 0 when the prompt never came; playRight still sends that as its answer and lets wait()
// end the session.
unsigned int waitForGuessPrompt(Session &game, unsigned int count)
{
    game.write(std::to_string(count) + "\n");
    if (!game.readUntil(guessPrompt)) {
        ADD_FAILURE() << "no guess prompt; out:\n" << game.out() << "\nerr:\n" << game.err();
        return 0;
    }
    return duplicateShown(game.out());
}

ProcessResult playRight(const std::filesystem::path &dir, const std::string &name, unsigned int count,
                        const std::vector<std::string> &wrapper, const std::vector<std::string> &extraEnv)
{
    const std::unique_ptr<Session> game = startGame(dir, name, wrapper, extraEnv);
    const unsigned int answer = waitForGuessPrompt(*game, count);
    game->write(std::to_string(answer) + "\n");
    ProcessResult result = game->wait();
    EXPECT_FALSE(game->timedOut()) << name << " did not finish; out:\n" << result.out;
    return result;
}

ProcessResult playWrong(const std::filesystem::path &dir, const std::string &name,
                        const std::vector<std::string> &wrapper)
{
    std::vector<std::string> argv = wrapper;
    argv.push_back(gamePath);
    argv.push_back(name);
    // Both answers, the count 10 and the guess 0, are handed over up front, as nothing shown has
    // to be read first. Unlike playRight this has no timeout: it returns when the game ends.
    return runProcess(argv.front(), argv, "10\n0\n", dir);
}

std::vector<unsigned int> numberLine(const std::string &out)
{
    const std::size_t start = out.find("Numbers:");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = out.find('\n', start);
    // Each number takes six characters, a space and a field of five padded on the left: "     7
    // 12" gives 7 and 12. Without a line end the length is huge and substr stops at the end of the
    // text.
    const std::string fields = out.substr(start + 8, end - start - 8);
    EXPECT_EQ(fields.size() % 6, 0u) << fields;
    std::vector<unsigned int> values;
    for (std::size_t at = 0; at + 6 <= fields.size(); at += 6) {
        EXPECT_EQ(fields[at], ' ');
        values.push_back(static_cast<unsigned int>(std::stoul(fields.substr(at + 1, 5))));
    }
    return values;
}

unsigned int duplicateShown(const std::string &out)
{
    const std::vector<unsigned int> values = numberLine(out);
    for (auto at = values.begin(); at != values.end(); ++at) {
        // Only the values before this one are searched, and find returns at itself when none is
        // equal. For 3 7 5 7 the second 7 is the first to match.
        if (std::find(values.begin(), at, *at) != at) {
            return *at;
        }
    }
    return 0;
}

std::optional<unsigned long> announcedPoints(const std::string &out)
{
    const std::string marker = "gefunden und ";
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // strtoul stops at the first character that is no digit, so the text after the points does no
    // harm.
    return std::strtoul(out.c_str() + at + marker.size(), nullptr, 10);
}

std::string announcedSeconds(const std::string &out)
{
    const std::string marker = "korrekte Zahl in ";
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + marker.size();
    // Kept as text, so that a check sees the digits exactly as printed.
    return out.substr(start, out.find(' ', start) - start);
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        // A missing final line end counts as one at the end of the text: "a\nb" and "a\nb\n" both
        // give two lines. Empty lines in between are kept.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::vector<std::string> tableRows(const std::string &out)
{
    const std::vector<std::string> shown = lines(out);
    const auto heading = std::find(shown.begin(), shown.end(), "Bestenliste:");
    return heading == shown.end() ? std::vector<std::string>{} : std::vector<std::string>(heading + 1, shown.end());
}

std::string markedRow(const std::string &out)
{
    std::vector<std::string> marked;
    for (const std::string &line : lines(out)) {
        if (line.find("<- neu") != std::string::npos) {
            marked.push_back(line);
        }
    }
    EXPECT_LE(marked.size(), 1u) << "more than one row marked as new:\n" << out;
    return marked.empty() ? "" : marked.front();
}

std::size_t occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    // Matches do not overlap: "aaaa" holds "aa" twice. The part must not be empty, since the
    // search advances by its length.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

std::string rawControl(const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // In UTF-8 the control characters U+0080 to U+009F are the byte C2 followed by 80 to 9F; a
        // C2 before a higher byte is ordinary text.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
            return "byte " + std::to_string(byte) + " at " + std::to_string(i) + " of " + std::to_string(text.size());
        }
    }
    return "";
}

mode_t modeOf(const std::filesystem::path &file)
{
    // lstat looks at a symbolic link itself, not at its target. The mask below drops the file
    // type, so 0100644 becomes 0644.
    struct stat status {};
    EXPECT_EQ(lstat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

uid_t ownerOf(const std::filesystem::path &file)
{
    struct stat status {};
    EXPECT_EQ(lstat(file.c_str(), &status), 0) << file;
    return status.st_uid;
}

std::filesystem::path listIn(const std::filesystem::path &dir)
{
    return dir / "highscores.txt";
}

std::vector<std::string> strayFiles(const std::filesystem::path &dir)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path() != listIn(dir)) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no fixed order; sorting lets checks compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> tracedEnv()
{
    // LeakSanitizer cannot work under ptrace, which strace uses. The option goes last so that it
    // overrides an earlier setting, and the caller's other options survive.
    const char *asan = std::getenv("ASAN_OPTIONS");
    return {std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0"};
}

void HighscoreGameUnderStrace::SetUp()
{
    // GTEST_SKIP returns from SetUp and the test body does not run, so strace is set whenever a
    // test uses it.
    if (const std::optional<std::string> why = whyNoStrace()) {
        GTEST_SKIP() << *why;
    }
    strace = findProgram("strace");
}

std::vector<std::string> straceInjecting(const std::string &strace, const std::string &syscall, const std::string &what,
                                         int when)
{
    // With "fsync", "error=EIO" and 2 the option reads inject=fsync:error=EIO:when=2; with 0 every
    // fsync call is hit. The trace goes to /dev/null to stay out of the game's error output.
    const std::string at = when > 0 ? ":when=" + std::to_string(when) : "";
    return {strace, "-f", "-o", "/dev/null", "-e", "trace=" + syscall, "-e", "inject=" + syscall + ":" + what + at};
}

std::vector<std::string> HighscoreGameUnderStrace::injecting(const std::string &syscall, const std::string &what,
                                                             int when) const
{
    return straceInjecting(strace, syscall, what, when);
}

std::vector<std::string> entryNames(const std::string &list)
{
    const std::vector<std::string> text = lines(list);
    std::vector<std::string> names;
    if (text.empty()) {
        return names;
    }
    EXPECT_EQ(text.front() + "\n", cases::header);
    const std::regex entry(R"((\d+)\t(\d+\.\d{6})\t(\d+)\t(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\t([^\t]*))");
    for (std::size_t i = 1; i < text.size(); ++i) {
        std::smatch fields;
        EXPECT_TRUE(std::regex_match(text[i], fields, entry)) << text[i];
        // A full match has six parts, the whole line and five fields, the name last. A malformed
        // row adds an empty name, so later names keep their positions.
        names.push_back(fields.size() == 6 ? fields[5].str() : "");
    }
    return names;
}

std::vector<std::string> storedNames(const std::filesystem::path &dir)
{
    return entryNames(readFile(listIn(dir)));
}

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the clock, so it runs at least once even with a zero timeout,
    // and once more after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
