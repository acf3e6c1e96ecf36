// The highscore table as terminals show it. tmux, like xterm and VTE, draws
// every code point on its own, so a name that a cluster-wide measure calls
// narrow can be drawn wider: the game runs in a real tmux of 80 x 24, and
// the screen it leaves is read back. In a locale that is not UTF-8 the
// table must hold ASCII only, through a pipe and on a pseudo-terminal.

#include "game_driver.h"
#include "highscore_cases.h"
#include "process.h"
#include "skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using cases::header;
using cases::repeated;
const std::string tableHeader = " Platz  Punkte  Sekunden  Zahlen  Datum             Name";

// The names that put the columns out of line when the name stood before
// them, with how the game used to count them and how tmux 3.3a draws them.
struct Name {
    const char *label;
    std::string text;
};

const std::string skinToned = "\xe2\x9c\x8b\xf0\x9f\x8f\xbe"; // U+270B U+1F3FE: counted 2, drawn 4
const std::string choseong = "\xe1\x84\x80";                  // U+1100

const std::vector<Name> names = {
    {"skin tone on a wide base", skinToned},
    {"skin tone on a narrow base", "\xf0\x9f\x96\x90\xf0\x9f\x8f\xbe"}, // counted 2, drawn 3
    {"Hangul leading jamo", choseong + choseong},                       // counted 2, drawn 4
    {"spacing combining mark", "a\xe0\xa4\x83"
                               "b"},                                                           // counted 2, drawn 3
    {"joined emoji on a narrow base", "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5"}, // counted 2, drawn 1
    {"emoji newer than the C library", "\xf0\x9f\xa9\xb6"},                                    // drawn 0
    {"unassigned code point, cleaned on reading", "x\xcd\xb8y"},
    {"four skin-toned emoji", skinToned + " " + skinToned + " " + skinToned + " " + skinToned}, // cut at 14, drawn 22
    {"21 leading jamo, one cluster", repeated(choseong, 21)},                                   // one cluster of 2
    {"CJK", repeated("\xe6\xbc\xa2\xe5\xad\x97", 10)},
    {"family emoji", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 Familie"},
    {"plain ASCII", "Anna"},
    {"long ASCII", std::string(40, 'W')},
};

// A list of the given names in this order, with fewer points than any
// right answer to three numbers within a minute.
std::string listOf(const std::vector<Name> &entries)
{
    std::string list = header;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        list += cases::entryLine(40 - i, "1.000000", 10, "2026-12-31T05:00:00Z", entries[i].text);
    }
    return list;
}

// A tmux server of our own, its socket in a directory of its own and no
// configuration file, ended by that socket with everything in it when the
// object goes; the directory goes with the socket, which tmux leaves.
class Tmux {
public:
    explicit Tmux(std::string program) : program_(std::move(program)), socket_(socketDir_.path() / "socket") {}
    ~Tmux() { run({"kill-server"}); }
    Tmux(const Tmux &) = delete;
    Tmux &operator=(const Tmux &) = delete;

    ProcessResult run(const std::vector<std::string> &args) const
    {
        std::vector<std::string> argv = {program_, "-S", socket_, "-f", "/dev/null"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(program_, argv, "", fs::temp_directory_path(), {}, std::chrono::seconds(10));
    }

    // The screen of the pane, one text per screen line; joined, a line that
    // wrapped is one text.
    std::vector<std::string> screen(bool joined = false) const
    {
        std::vector<std::string> args = {"capture-pane", "-p", "-t", "game"};
        if (joined) {
            args.emplace_back("-J");
        }
        return lines(run(args).out);
    }

    // Waits until the screen shows text; false after a few seconds.
    bool waitFor(const std::string &text) const
    {
        return waitUntil([&] { return run({"capture-pane", "-p", "-t", "game"}).out.find(text) != std::string::npos; });
    }

    // Waits until the game has ended; false after a few seconds.
    bool waitUntilEnded() const
    {
        return waitUntil([&] { return run({"display-message", "-p", "-t", "game", "#{pane_dead}"}).out == "1\n"; });
    }

private:
    template <class Condition> static bool waitUntil(Condition holds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string program_;
    TempDir socketDir_;
    std::string socket_;
};

// Plays one right game of three numbers as name in dir, in tmux on an 80 x
// 24 screen, and gives the screen it leaves.
std::vector<std::string> playOnTmux(const Tmux &tmux, const fs::path &dir, const std::string &name)
{
    // The name reaches the game as its argument through no shell quoting.
    writeFile(dir / "name", name);
    writeFile(dir / "play", "LC_ALL=C.UTF-8 TZ=UTC0 exec '" + gamePath + "' \"$(cat name)\"\n");
    const ProcessResult started = tmux.run(
        {"new-session", "-d", "-s", "game", "-x", "80", "-y", "24", "-c", dir.string(), "sh play"});
    EXPECT_EQ(started.status, 0) << started.err;
    // The screen stays as the game leaves it.
    tmux.run({"set-option", "-t", "game", "remain-on-exit", "on"});
    // A screen line holds no trailing blank, nor then the prompt's.
    EXPECT_TRUE(tmux.waitFor(countPrompt.substr(0, countPrompt.size() - 1)));
    tmux.run({"send-keys", "-t", "game", "3", "Enter"});
    EXPECT_TRUE(tmux.waitFor(guessPrompt.substr(0, guessPrompt.size() - 1)));
    std::string shown;
    for (const std::string &line : tmux.screen()) {
        shown += line + "\n";
    }
    tmux.run({"send-keys", "-t", "game", std::to_string(duplicateShown(shown)), "Enter"});
    EXPECT_TRUE(tmux.waitUntilEnded());
    return tmux.screen();
}

// Whether text is a date as the table shows it, 31.12.2026 05:00.
bool isDate(const std::string &text)
{
    const std::string form = "dd.dd.dddd dd:dd";
    if (text.size() != form.size()) {
        return false;
    }
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != form[i]) {
            return false;
        }
    }
    return true;
}

// The bytes outside ASCII in text, described for a failure message; empty
// when there are none.
std::string nonAscii(const std::string &text)
{
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            found += " " + std::to_string(static_cast<unsigned char>(text[i])) + " at " + std::to_string(i);
        }
    }
    return found;
}

// The bytes outside ASCII in the table's rows, described for a failure
// message, as is a table that is missing; empty when all is ASCII.
std::string nonAscii(const std::vector<std::string> &rows)
{
    if (rows.empty()) {
        return "no table";
    }
    std::string found;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string inRow = nonAscii(rows[i]);
        if (!inRow.empty()) {
            found += " row " + std::to_string(i) + ":" + inRow;
        }
    }
    return found;
}

// text with a terminal's line ends, CR LF, as line feeds.
std::string lineFeeds(const std::string &text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") != 0) {
            plain += text[i];
        }
    }
    return plain;
}

// Plays a wrong game with a pseudo-terminal as its standard output, as from
// a terminal emulator, with extra environment entries, and gives everything
// it wrote there.
std::string playOnPseudoTerminal(const fs::path &dir, const std::vector<std::string> &extraEnv)
{
    int terminal = -1;
    int game = -1;
    if (openpty(&terminal, &game, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return "";
    }
    const Descriptor ours(terminal);
    // Close-on-exec, like the harness's own pipes: only the game gets its side.
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    fcntl(game, F_SETFD, FD_CLOEXEC);
    const ProcessResult result = runProcess(gamePath, {gamePath, "Gast"}, "3\n0\n", dir, extraEnv,
                                            std::chrono::seconds(20), Streams{game, -1});
    EXPECT_EQ(result.status, 0) << result.err;
    // The terminal holds what the game wrote until it is read; the game's
    // side stays open meanwhile, so that nothing is lost to a hangup.
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    std::string out;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
        out.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    close(game);
    return out;
}

} // namespace

TEST(Terminal, NoNameMovesAColumnOrWrapsARowInTmux)
{
    if (const std::optional<std::string> why = whyNoTmux()) {
        GTEST_SKIP() << *why;
    }
    const std::string tmuxProgram = findProgram("tmux");
    // Nine names from the list and one played, per screen, so that the
    // marker follows a name too.
    for (std::size_t first = 0; first < names.size(); first += 10) {
        const std::vector<Name> group(names.begin() + static_cast<std::ptrdiff_t>(first),
                                      names.begin() + static_cast<std::ptrdiff_t>(std::min(first + 10, names.size())));
        SCOPED_TRACE("played: " + std::string(group.front().label));
        TempDir dir;
        writeFile(listIn(dir.path()), listOf(std::vector<Name>(group.begin() + 1, group.end())));
        const Tmux tmux(tmuxProgram);
        const std::vector<std::string> screen = playOnTmux(tmux, dir.path(), group.front().text);
        std::string shown;
        for (const std::string &line : screen) {
            shown += line + "\n";
        }
        const auto heading = std::find(screen.begin(), screen.end(), "Bestenliste:");
        ASSERT_NE(heading, screen.end()) << shown;
        const auto table = static_cast<std::size_t>(heading - screen.begin()) + 1;
        // A row that wrapped would take two screen lines, which capture -J
        // joins: the table's lines would differ between the captures. (The
        // verdict above it may wrap: it is the dialogue's own text.)
        std::vector<std::string> joined = tmux.screen(true);
        for (std::string &line : joined) {
            line.erase(line.find_last_not_of(' ') + 1);
        }
        const auto joinedHeading = std::find(joined.begin(), joined.end(), "Bestenliste:");
        ASSERT_GE(joined.end() - joinedHeading, static_cast<std::ptrdiff_t>(group.size() + 2)) << shown;
        EXPECT_TRUE(std::equal(heading, heading + static_cast<std::ptrdiff_t>(group.size() + 2), joinedHeading))
            << shown;
        ASSERT_GE(screen.size(), table + 1 + group.size()) << shown;
        EXPECT_EQ(screen[table], tableHeader);
        const std::size_t nameColumn = tableHeader.find("Name");
        for (std::size_t row = 1; row <= group.size(); ++row) {
            const std::string &line = screen[table + row];
            SCOPED_TRACE(group[row - 1].label);
            // Everything before the name is ASCII, so its bytes are its
            // screen columns: every column starts where the header's does.
            const std::string rank = std::to_string(row) + ".";
            EXPECT_EQ(line.substr(0, 8), std::string(6 - rank.size(), ' ') + rank + "  ") << line;
            EXPECT_EQ(nonAscii(line.substr(0, nameColumn)), "") << line;
            EXPECT_TRUE(isDate(line.substr(nameColumn - 18, 16))) << line;
            // What stands after the date is the name alone (a name tmux
            // draws as nothing leaves the row ending in the date).
            EXPECT_TRUE(line.size() == nameColumn - 2 || line.substr(nameColumn - 2, 2) == "  ") << line;
            EXPECT_EQ(!markedRow(line).empty(), row == 1) << line;
        }
        // Nothing of a row spills onto the line after the table.
        const std::size_t after = table + 1 + group.size();
        EXPECT_TRUE(screen.size() == after || screen[after].empty() || screen[after].rfind("Pane is dead", 0) == 0)
            << shown;
    }
}

TEST(Terminal, ALocaleThatIsNotUtf8GetsOnlyAscii)
{
    // U+00DB and U+00DD are C3 9B and C3 9D in UTF-8: CSI and OSC to a
    // terminal that takes 8-bit controls.
    const std::string planted = "\xc3\x9b"
                                "2J\xc3\x9d"
                                "0;pwned\xc3\x9c";
    // Each code point outside ASCII is one '?', a cluster too; a name of
    // 32 umlauts, the most that 64 bytes hold, is cut to 18 of them and
    // "...".
    std::vector<Name> entries = {{"8-bit controls in UTF-8", planted}};
    entries.insert(entries.end(), names.begin(), names.begin() + 8);
    entries.push_back({"umlauts", repeated("\xc3\xbc", 32)});
    TempDir dir;
    writeFile(listIn(dir.path()), listOf(entries));
    const std::string plantedRow = "    1.      40     1.000      10  31.12.2026 05:00  ";

    for (const char *locale : {"LC_ALL=C", "LC_ALL=POSIX"}) {
        SCOPED_TRACE(locale);
        const ProcessResult piped = runProcess(gamePath, {gamePath, "Gast"}, "3\n0\n", dir.path(), {locale});
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(nonAscii(tableRows(piped.out)), "") << piped.out;
        EXPECT_NE(piped.out.find(plantedRow + "?2J?0;pwned?\n"), std::string::npos) << piped.out;
        EXPECT_NE(piped.out.find(":00  ??????????????????...\n"), std::string::npos) << piped.out;
        EXPECT_NE(piped.out.find(":00  ?? ?? ?? ??\n"), std::string::npos) << piped.out;

        const std::string onTerminal = playOnPseudoTerminal(dir.path(), {locale});
        EXPECT_EQ(nonAscii(tableRows(lineFeeds(onTerminal))), "") << onTerminal;
        EXPECT_NE(onTerminal.find(plantedRow + "?2J?0;pwned?\r\n"), std::string::npos) << onTerminal;
    }

    // A UTF-8 locale shows the name as it is.
    const ProcessResult utf8 = runProcess(gamePath, {gamePath, "Gast"}, "3\n0\n", dir.path(), {"LC_ALL=C.UTF-8"});
    EXPECT_NE(utf8.out.find(plantedRow + planted + "\n"), std::string::npos) << utf8.out;
    const std::string onTerminal = playOnPseudoTerminal(dir.path(), {"LC_ALL=C.UTF-8"});
    EXPECT_NE(onTerminal.find(plantedRow + planted + "\r\n"), std::string::npos) << onTerminal;
}
