// The highscore list: rates a game, merges it into the list of its file,
// shows the list and keeps the file sound for everyone who shares it.

#include "highscore.h"

#include "highscore_file.h"
#include "highscore_table.h"
#include "player_name.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include <unistd.h>

namespace highscore {

namespace {

// A file is read only this far (1 MiB), so a huge file cannot stall the
// game or fill its memory; ten entries need about a kilobyte.
constexpr std::size_t maxFileBytes = std::size_t{1} << 20;
constexpr std::chrono::milliseconds lockTimeout(3000);

enum class Outcome { none, saved, notGoodEnough };

struct Highscores {
    std::optional<Entry> pending;            // this game's entry, from addHighscore
    std::optional<std::vector<Entry>> shown; // what the file holds, ranked; nothing when unreadable
    std::optional<std::size_t> fresh;        // where pending stands in shown, once the file holds it
    Outcome outcome = Outcome::none;
};

Highscores state;

void report(const Failure &failure, bool entryLost)
{
    std::fprintf(stderr, "duplicateGame: %s: %s%s\n", failure.file.c_str(), failure.reason.c_str(),
                 entryLost ? ", Ergebnis nicht gespeichert" : "");
}

// A file's list, ranked, with what is needed to replace the file.
struct StoredList {
    FileContents file;
    std::vector<Entry> entries;
    std::size_t skipped = 0;
};

// The list in name, or nothing when the file is not one that may be
// replaced: not readable, no regular file, not this game's, or too long to
// be read whole.
std::optional<StoredList> readList(const std::string &name, Failure &failure)
{
    std::optional<FileContents> file = readFile(name, maxFileBytes, failure);
    if (!file) {
        return std::nullopt;
    }
    if (file->cut) {
        failure = {name, "laenger als " + std::to_string(maxFileBytes) + " Bytes, bleibt unveraendert"};
        return std::nullopt;
    }
    ParsedList parsed = parseList(file->text);
    if (file->exists && !parsed.isList) {
        failure = {name, "keine Bestenliste von duplicateGame, bleibt unveraendert"};
        return std::nullopt;
    }
    rankEntries(parsed.entries);
    return StoredList{std::move(*file), std::move(parsed.entries), parsed.skipped};
}

std::string skippedLines(std::size_t skipped)
{
    return std::to_string(skipped) + " unlesbare Zeile(n)";
}

// Saves entry into name under its lock, or reports why it could not;
// state.shown is then what the file was last seen to hold.
void save(const std::string &name, const Entry &entry)
{
    Failure failure;
    const std::optional<FileLock> lock = FileLock::take(name + ".lock", lockTimeout, failure);
    if (!lock) {
        report(failure, true);
        return;
    }
    // Other games may have saved since the first read.
    std::optional<StoredList> stored = readList(name, failure);
    if (!stored) {
        state.shown.reset();
        report(failure, true);
        return;
    }
    state.shown = stored->entries;
    std::vector<Entry> merged = stored->entries;
    const std::optional<std::size_t> place = mergeEntry(merged, entry);
    if (!place) {
        state.outcome = Outcome::notGoodEnough;
        return;
    }
    removeLeftovers(name);
    // Lines that could not be read are not lost: the old file is kept.
    std::optional<std::string> copy;
    if (stored->skipped > 0) {
        copy = keepCopy(name, stored->file.text, stored->file.mode, failure);
        if (!copy) {
            report(failure, true);
            return;
        }
    }
    // Only the owner's own permissions carry over, and only read and write.
    const bool own = stored->file.exists && stored->file.owner == geteuid();
    if (!replaceFile(name, formatList(merged), own ? std::optional<mode_t>(stored->file.mode) : std::nullopt,
                     failure)) {
        report(failure, true);
        return;
    }
    if (!failure.reason.empty()) {
        report(failure, false);
    }
    state.shown = std::move(merged);
    state.fresh = place;
    state.outcome = Outcome::saved;
    if (copy) {
        report({name, skippedLines(stored->skipped) + ", alte Fassung als " + *copy + " aufbewahrt"}, false);
    }
}

void load(const std::string &name)
{
    Failure failure;
    const std::optional<StoredList> stored = readList(name, failure);
    if (!stored) {
        report(failure, state.pending.has_value());
        return;
    }
    state.shown = stored->entries;
    std::vector<Entry> merged = stored->entries;
    if (state.pending && !mergeEntry(merged, *state.pending)) {
        // Nothing to save: the file stays untouched, and no lock is needed.
        state.outcome = Outcome::notGoodEnough;
    } else if (state.pending) {
        save(name, *state.pending);
        // Unless others' entries pushed it out meanwhile, save has said all.
        if (state.outcome != Outcome::notGoodEnough) {
            return;
        }
    }
    if (stored->skipped > 0) {
        report({name, skippedLines(stored->skipped) + " uebersprungen"}, false);
    }
}

// After std::bad_alloc: one message, written without allocating, that says
// whether the entry is lost. What the file was seen to hold is kept only
// when the entry was saved; otherwise the table must not claim anything.
void outOfMemory()
{
    const bool saved = state.outcome == Outcome::saved;
    std::fputs(state.pending && !saved ? "duplicateGame: Bestenliste: kein Speicher mehr, Ergebnis nicht gespeichert\n"
                                       : "duplicateGame: Bestenliste: kein Speicher mehr\n",
               stderr);
    if (!saved) {
        state = Highscores{};
    }
}

} // namespace

std::uint32_t points(double seconds, std::uint32_t count)
{
    // The 1 in the divisor keeps time 0 from dividing by zero and caps an
    // instant answer at 1000 points per number. The quotient is at most
    // 1000 * UINT32_MAX, which a double holds exactly.
    if (std::isnan(seconds) || seconds < 0) {
        seconds = 0;
    }
    const double raw = std::round(1000.0 * count / (1.0 + seconds));
    constexpr auto most = std::numeric_limits<std::uint32_t>::max();
    return raw >= most ? most : static_cast<std::uint32_t>(raw);
}

namespace {

bool ranksBefore(const Entry &a, const Entry &b)
{
    return a.points != b.points ? a.points > b.points : a.date < b.date;
}

} // namespace

void rankEntries(std::vector<Entry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(), ranksBefore);
    entries.resize(std::min(entries.size(), listSize));
}

std::optional<std::size_t> mergeEntry(std::vector<Entry> &entries, const Entry &entry)
{
    // upper_bound passes over every entry that entry does not rank before,
    // ties included, so entry goes in as if it came last in the file.
    const auto place = std::upper_bound(entries.begin(), entries.end(), entry, ranksBefore);
    const auto position = static_cast<std::size_t>(place - entries.begin());
    if (position >= listSize) {
        return std::nullopt;
    }
    entries.insert(place, entry);
    entries.resize(std::min(entries.size(), listSize));
    return position;
}

} // namespace highscore

unsigned int addHighscore(const char *name, double seconds, unsigned int count)
{
    using namespace highscore;
    const std::uint32_t earned = points(seconds, count);
    try {
        const std::int64_t now =
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
        state.pending = Entry{earned, storedSeconds(seconds), count, std::clamp<std::int64_t>(now, 0, maxDate),
                              cleanName(name != nullptr ? name : "")};
    } catch (const std::bad_alloc &) {
        state = Highscores{};
        std::fputs("duplicateGame: Bestenliste: kein Speicher mehr, Ergebnis nicht gespeichert\n", stderr);
    }
    return earned;
}

void loadHighscores(const char *fileName)
{
    try {
        highscore::load(fileName);
    } catch (const std::bad_alloc &) {
        highscore::outOfMemory();
    }
}

void showHighscores()
{
    using highscore::state;
    try {
        std::fputs("Bestenliste:\n", stdout);
        if (!state.shown) {
            std::fputs("  Nicht lesbar.\n", stdout);
        } else if (state.shown->empty()) {
            std::fputs("  Noch keine Eintraege.\n", stdout);
        } else {
            // Names as the locale's character set allows them to be shown.
            const std::string table = highscore::tableText(*state.shown, state.fresh, highscore::localCharset());
            std::fwrite(table.data(), 1, table.size(), stdout);
        }
        if (state.outcome == highscore::Outcome::notGoodEnough) {
            std::fputs("Ihr Ergebnis reicht nicht fuer die Bestenliste.\n", stdout);
        }
    } catch (const std::bad_alloc &) {
        highscore::outOfMemory();
    }
    std::fflush(stdout);
}

void saveHighscores(const char * /*fileName*/) {}

void clearHighscores()
{
    highscore::state = highscore::Highscores{};
}
