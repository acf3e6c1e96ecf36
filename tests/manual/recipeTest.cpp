// The manual page's recipes for a class, each run as the page shows it: the
// text that tests/manual/recipe.sh reads from the page's source, with its
// first line (dir=), and the command's second (bin=), set to directories of
// the test's own, run by sh -e from another directory. The list it works on
// is read back with the list unit, which reads as the game reads, and the
// real game plays on it afterwards.

#include "game_driver.h"
#include "highscore_cases.h"
#include "list.h"
#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using cases::header;

// The recipe name as the page gives it.
std::string pageRecipe(const std::string &name)
{
    const std::string bash = findProgram("bash");
    const ProcessResult read = runProcess(bash, {bash, DUPLICATE_RECIPE_SCRIPT, DUPLICATE_MANUAL_PAGE_SOURCE, name}, "",
                                          fs::current_path());
    EXPECT_EQ(read.status, 0) << read.err;
    return read.out;
}

// The recipe name with its first lines, which must be the settings named
// ("dir", "bin"), set to the paths given.
std::string pageRecipe(const std::string &name, const std::vector<std::pair<std::string, fs::path>> &settings)
{
    std::vector<std::string> text = lines(pageRecipe(name));
    std::string script;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i < settings.size()) {
            const auto &[setting, path] = settings[i];
            EXPECT_EQ(text[i].substr(0, setting.size() + 1), setting + "=")
                << "line " << i + 1 << " of the recipe " << name << " does not set " << setting;
            text[i] = setting + "='" + path.string() + "'";
        }
        script += text[i] + "\n";
    }
    return script;
}

// The script written to a file of its own, and sh -e on it.
class Recipe {
public:
    explicit Recipe(const std::string &script) : file_(dir_.path() / "recipe.sh") { writeFile(file_, script); }

    std::vector<std::string> argv() const { return {sh(), "-e", file_.string()}; }

    // Runs it to its end in from, where a teacher might stand.
    ProcessResult run(const fs::path &from) const { return runProcess(sh(), argv(), "", from); }

private:
    static std::string sh() { return findProgram("sh"); }

    TempDir dir_;
    fs::path file_;
};

ino_t inodeOf(const fs::path &file)
{
    struct stat status {};
    EXPECT_EQ(lstat(file.c_str(), &status), 0) << file;
    return status.st_ino;
}

// The entries of a list's text as the list unit writes them, one line each.
std::string entryLines(const std::string &text)
{
    const highscore::ParsedList list = highscore::parseList(text);
    EXPECT_TRUE(list.isList) << text;
    return highscore::formatList(list.entries);
}

std::vector<std::string> namesIn(const std::string &text)
{
    std::vector<std::string> names;
    for (const highscore::Entry &entry : highscore::parseList(text).entries) {
        names.push_back(entry.name);
    }
    return names;
}

// A view that showed a line the game skips would tell the teacher of an
// entry that no player sees; one in file order, or sorted on whole lines,
// would rank otherwise than the game.
TEST(ManualPageRecipe, ViewShowsTheEntriesInRankOrderAndNoLineTheGameSkips)
{
    const std::string columns = "Platz Punkte  Sekunden Zahlen  Datum (UTC)           Name\n";
    struct Case {
        const char *label;
        std::string list;
        std::string shown;
    };
    const std::vector<Case> cases = {
        // 31 February would come first, were it shown; of equal points the
        // earlier date first, and of equal dates too the file's order, which
        // is not the order of the whole lines.
        {"ranked, an impossible date left out",
         header + "500\t1.000000\t3\t2026-01-02T00:00:00Z\tCarl\n" +
             "900\t3.000000\t10\t2026-01-02T00:00:00Z\tDora Maar\n" +
             "9000\t0.100000\t10\t2026-02-31T05:00:00Z\tFake\n" + "900\t1.500000\t10\t2026-01-01T00:00:00Z\tAnna\n" +
             "900\t2.000000\t10\t2026-01-02T00:00:00Z\tBea\n",
         columns + "   1.    900  1.500000     10  2026-01-01T00:00:00Z  Anna\n" +
             "   2.    900  3.000000     10  2026-01-02T00:00:00Z  Dora Maar\n" +
             "   3.    900  2.000000     10  2026-01-02T00:00:00Z  Bea\n" +
             "   4.    500  1.000000      3  2026-01-02T00:00:00Z  Carl\n"},
        {"a byte-order mark and CR LF, as an editor leaves them",
         "\xef\xbb\xbf" + header.substr(0, header.size() - 1) + "\r\n" + "5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\r\n",
         columns + "   1.      5  1.000000     10  2026-12-31T05:00:00Z  A\n"},
        // The game reads nothing of a file without its header.
        {"no list", "duplicateGame highscores 3\n5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n", columns},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        TempDir elsewhere;
        writeFile(listIn(dir.path()), c.list);
        const ProcessResult viewed = Recipe(pageRecipe("view", {{"dir", dir.path()}})).run(elsewhere.path());
        EXPECT_EQ(viewed.status, 0) << viewed.err;
        EXPECT_EQ(viewed.err, "");
        EXPECT_EQ(viewed.out, c.shown);
        EXPECT_EQ(readFile(listIn(dir.path())), c.list) << "the view changed the list";
    }
}

// The lines of text from the first that starts with first to the next that
// starts with last, that one cut at its quote: the awk program that judges
// a line, in the view and the mend recipe.
std::vector<std::string> judgingLines(const std::string &text, const std::string &first, const std::string &last)
{
    std::vector<std::string> found;
    for (const std::string &line : lines(text)) {
        if (found.empty() && !line.starts_with(first)) {
            continue;
        }
        found.push_back(line);
        if (line.starts_with(last)) {
            found.back().resize(line.find('\''));
            break;
        }
    }
    return found;
}

// A fix made in one recipe's copy of the judging program alone would leave
// the other showing or keeping lines that the game skips.
TEST(ManualPageRecipe, ViewAndMendJudgeLinesAlike)
{
    const std::vector<std::string> view = judgingLines(pageRecipe("view"), "BEGIN {", "length($5)");
    EXPECT_GT(view.size(), 2u);
    EXPECT_EQ(judgingLines(pageRecipe("mend"), "BEGIN {", "length($5)"), view);
}

// What the recipe cannot judge as the game does, as BUGS says: these lines
// stay in a mended list.
const std::set<std::string> unjudged = {"raw invalid UTF-8", "raw right-to-left override"};

// A mend that judged a field more loosely than the game would leave the
// game's message about unreadable lines standing; one that judged it more
// strictly, or lost the line after a damaged one, would lose an entry.
TEST(ManualPageRecipe, MendKeepsTheHeaderAndEveryEntryAndDropsEveryLineTheGameSkips)
{
    // Every case of the list unit's kept lines in one list, but for those
    // that the recipe cannot judge: each after an entry, so that an entry
    // swallowed by a damaged line before it would show.
    std::string list = header;
    for (const cases::UnreadableLine &c : cases::unreadableLines()) {
        if (!unjudged.contains(c.label)) {
            list += cases::readableLine + "\n" + c.line + "\n";
        }
    }
    for (const cases::KeptLinesCase &c : cases::keptLinesCases()) {
        list += c.body + (c.body.ends_with("\n") ? "" : "\n");
    }
    TempDir dir;
    TempDir elsewhere;
    writeFile(listIn(dir.path()), list);
    ASSERT_EQ(chmod(listIn(dir.path()).c_str(), 0640), 0);

    const ProcessResult mended = Recipe(pageRecipe("mend", {{"dir", dir.path()}})).run(elsewhere.path());
    EXPECT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(mended.err, "");
    const std::string text = readFile(listIn(dir.path()));
    EXPECT_TRUE(text.starts_with(header)) << text;
    EXPECT_EQ(highscore::parseList(text).kept, std::vector<std::string>{});
    EXPECT_EQ(entryLines(text), entryLines(list)) << "an entry went, or one came";
    EXPECT_EQ(modeOf(listIn(dir.path())), 0640u);
    EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>{});

    // The game agrees: it says nothing of unreadable lines, and saves.
    const ProcessResult game = playRight(dir.path(), "Zoe");
    EXPECT_EQ(game.status, 0);
    EXPECT_EQ(game.err, "");
    EXPECT_NE(markedRow(game.out).find("Zoe"), std::string::npos) << game.out;
}

// BUGS says which lines the mend keeps though the game skips them; a mend
// that dropped them, or more, would make that untrue.
TEST(ManualPageRecipe, MendLeavesWhatBugsSaysItCannotJudge)
{
    std::string list = header + cases::readableLine + "\n";
    for (const cases::UnreadableLine &c : cases::unreadableLines()) {
        if (unjudged.contains(c.label)) {
            list += c.line + "\n";
        }
    }
    TempDir dir;
    writeFile(listIn(dir.path()), list);
    const ProcessResult mended = Recipe(pageRecipe("mend", {{"dir", dir.path()}})).run(dir.path());
    EXPECT_EQ(mended.status, 0) << mended.err;
    const std::vector<std::string> kept = {"1234\t2.500000\t10\t2026-12-31T05:00:00Z\t\xff\n",
                                           "1234\t2.500000\t10\t2026-12-31T05:00:00Z\t" + cases::rightToLeftOverride +
                                               "Anna\n"};
    EXPECT_EQ(highscore::parseList(readFile(listIn(dir.path()))).kept, kept);
}

// The lines of a list that an editor saved with a byte-order mark and CR
// LF, or whose header it damaged, are entries still after a mend.
TEST(ManualPageRecipe, MendMakesAListOfWhatEarlierBuildsAndEditorsLeft)
{
    std::vector<cases::ListFileCase> files = cases::listFileCases();
    // The game calls this no list and leaves it alone; mended, it is one.
    files.push_back(
        {"a damaged header", "duplicateGame highscores 2 \n5\t1.000000\t10\t2026-12-31T05:00:00Z\tA\n", {"A"}});
    for (const cases::ListFileCase &c : files) {
        // A missing file is no list to mend.
        if (!c.text) {
            continue;
        }
        SCOPED_TRACE(c.label);
        TempDir dir;
        writeFile(listIn(dir.path()), *c.text);
        const ProcessResult mended = Recipe(pageRecipe("mend", {{"dir", dir.path()}})).run(dir.path());
        EXPECT_EQ(mended.status, 0) << mended.err;
        const std::string text = readFile(listIn(dir.path()));
        EXPECT_TRUE(text.starts_with(header)) << text;
        EXPECT_EQ(namesIn(text), c.names);
        EXPECT_EQ(highscore::parseList(text).kept, std::vector<std::string>{});
    }
}

// Holds an exclusive flock on file, as a save does, while it lives.
class HeldLock {
public:
    explicit HeldLock(const fs::path &file) : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(fd_.fd, 0) << file;
        EXPECT_EQ(flock(fd_.fd, LOCK_EX), 0) << file;
    }

private:
    Descriptor fd_;
};

// How long a recipe that did not wait would take at most to touch the list.
constexpr std::chrono::milliseconds unlockedWork(100);

class RecipeUnderTheLock : public testing::TestWithParam<const char *> {};

// The recipe waits while a save holds the list's lock. When that save
// replaces the list and another save already holds the new one's lock, as
// happens under load, it waits for that lock too: a recipe that worked on
// the name under the old file's lock would empty or replace the list that
// the second save is writing, which would then undo the reset or lose the
// second save's entry.
TEST_P(RecipeUnderTheLock, WaitsForTheLockOfTheFileTheNameHolds)
{
    const std::string name = GetParam();
    TempDir dir;
    const fs::path list = listIn(dir.path());
    const std::string first = header + cases::entryLine(5, "1.000000", 10, "2026-12-31T05:00:00Z", "Alt");
    writeFile(list, first + "note\n");
    ASSERT_EQ(chmod(list.c_str(), 0640), 0);
    const Recipe recipe(pageRecipe(name, {{"dir", dir.path()}}));

    auto oldLock = std::make_unique<HeldLock>(list);
    Session running(recipe.argv().front(), recipe.argv(), dir.path());
    std::this_thread::sleep_for(unlockedWork);
    EXPECT_EQ(readFile(list), first + "note\n") << "it did not wait for the lock";

    // A save replaces the list, and the next save locks the new one before
    // the first lets go of the old.
    const fs::path replacement = dir.path() / "replacement";
    const std::string second = first + cases::entryLine(7, "1.000000", 10, "2026-12-31T05:00:00Z", "Neu") + "note\n";
    writeFile(replacement, second);
    ASSERT_EQ(chmod(replacement.c_str(), 0640), 0);
    const ino_t replaced = inodeOf(replacement);
    auto newLock = std::make_unique<HeldLock>(replacement);
    fs::rename(replacement, list);
    oldLock.reset();
    std::this_thread::sleep_for(unlockedWork);
    EXPECT_EQ(readFile(list), second) << "it did not wait for the new list's lock";

    newLock.reset();
    const ProcessResult done = running.wait();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(modeOf(list), 0640u);
    if (name == "reset") {
        EXPECT_EQ(inodeOf(list), replaced) << "the file was replaced, not emptied";
        EXPECT_EQ(readFile(list), "");
    } else {
        EXPECT_EQ(namesIn(readFile(list)), (std::vector<std::string>{"Alt", "Neu"}));
        EXPECT_EQ(highscore::parseList(readFile(list)).kept, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(ManualPageRecipe, RecipeUnderTheLock, testing::Values("reset", "mend"));

// A reset that removed or replaced the list would lose its mode, which
// the next save then keeps; the next game must find an empty list.
TEST(ManualPageRecipe, ResetStartsANewListThatKeepsItsMode)
{
    TempDir dir;
    const fs::path list = listIn(dir.path());
    writeFile(list, header + cases::entryLine(9999, "0.100000", 10, "2026-12-31T05:00:00Z", "Alt"));
    ASSERT_EQ(chmod(list.c_str(), 0604), 0);
    TempDir elsewhere;
    const ProcessResult reset = Recipe(pageRecipe("reset", {{"dir", dir.path()}})).run(elsewhere.path());
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(modeOf(list), 0604u);

    const ProcessResult game = playRight(dir.path(), "Neu", 3);
    EXPECT_EQ(game.err, "");
    EXPECT_EQ(tableRows(game.out).size(), 2u) << game.out;
    EXPECT_EQ(storedNames(dir.path()), std::vector<std::string>{"Neu"});
    EXPECT_EQ(modeOf(list), 0604u);
}

// A pupil who starts the game from his home directory must play on the
// class's list, not on a list of his own there.
TEST(ManualPageRecipe, CommandPlaysOnTheClassListFromAnywhere)
{
    TempDir classDir;
    TempDir binDir;
    TempDir home;
    const fs::path command = binDir.path() / "duplicateClass";
    const ProcessResult installed =
        Recipe(pageRecipe("command", {{"dir", classDir.path()}, {"bin", command}})).run(home.path());
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(modeOf(command), 0755u);

    // The game as the pupils' PATH finds it.
    const char *path = std::getenv("PATH");
    const std::vector<std::string> env = {"PATH=" + fs::path(gamePath).parent_path().string() + ":" +
                                          (path != nullptr ? path : "/usr/bin:/bin")};
    Session game(command.string(), {command.string(), "Anna"}, home.path(), env);
    const unsigned int answer = waitForGuessPrompt(game, 3);
    game.write(std::to_string(answer) + "\n");
    const ProcessResult played = game.wait();
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "");
    EXPECT_EQ(storedNames(classDir.path()), std::vector<std::string>{"Anna"});
    EXPECT_FALSE(fs::exists(listIn(home.path()))) << "the game played on a list of its own";
}

} // namespace
