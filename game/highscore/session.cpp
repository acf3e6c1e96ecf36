// The highscore list: rates a game, merges it into the list of its file,
// shows the list and keeps the file sound for everyone who shares it.

#include "highscore.h"

#include "list.h"
#include "player_name.h"
#include "rules.h"
#include "shared_file.h"
#include "table.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace highscore {

namespace {

// A save gives up when the list stays locked 3 s on end, or after 30 s of
// waiting in all; after 1 s the player is told why the game waits.
void sayWaiting(const std::string &name);
constexpr LockWait lockWait{std::chrono::seconds(3), std::chrono::seconds(30), std::chrono::seconds(1), sayWaiting};

// What the table shows and says.
struct Shown {
    std::optional<std::vector<Entry>> entries; // what the file holds, ranked; nothing when unreadable
    std::optional<std::size_t> fresh;          // where this game's entry stands, once the file holds it
    bool notGoodEnough = false;                // the entry did not make the list
    std::size_t unreadable = 0;                // lines of the file that are no entry, kept in it
};

struct Highscores {
    std::optional<Entry> pending; // this game's entry, from addHighscore
    Shown shown;
};

Highscores state;

void report(const std::string &name, const std::string &text, bool entryLost)
{
    std::fprintf(stderr, "duplicateGame: %s: %s%s\n", name.c_str(), text.c_str(),
                 entryLost ? ", Ergebnis nicht gespeichert" : "");
}

void sayWaiting(const std::string &name)
{
    report(name, "Bestenliste gesperrt, warte auf Freigabe", false);
}

// The reason of a failure of the shared file, as a message words it.
std::string reason(const Failure &failure)
{
    using Step = Failure::Step;
    using std::chrono::seconds;
    switch (failure.bound) {
    case Failure::Bound::stall:
        return "Bestenliste gesperrt, seit " + std::to_string(lockWait.stall / seconds(1)) + " s nicht frei";
    case Failure::Bound::total:
        return "Bestenliste gesperrt, nach " + std::to_string(lockWait.total / seconds(1)) + " s Warten aufgegeben";
    case Failure::Bound::rounds: return "wird laufend ersetzt, keine Sperre moeglich";
    case Failure::Bound::none: break;
    }
    switch (failure.step) {
    case Step::notRegular: return "keine regulaere Datei";
    case Step::tooLong: return "laenger als " + std::to_string(maxFileBytes) + " Bytes, bleibt unveraendert";
    case Step::newTooLong: return "neue Fassung waere laenger als " + std::to_string(maxFileBytes) + " Bytes";
    case Step::open:
        if (failure.error == ELOOP) {
            return "symbolischer Link, wird nicht verfolgt";
        }
        break;
    case Step::lock:
        // On NFS, flock is a POSIX lock, which needs a file open for writing.
        if (failure.error == EBADF || failure.error == ENOLCK) {
            return std::string(std::strerror(failure.error)) +
                   "; auf NFS muss die Bestenliste fuer die Gruppe schreibbar sein";
        }
        break;
    case Step::read:
    case Step::write: break;
    }
    return std::strerror(failure.error);
}

// The list in text, ranked, or nothing, with why set, when it is not one
// that may be replaced: not this game's.
std::optional<ParsedList> parseStored(const std::string &text, std::string &why)
{
    ParsedList parsed = parseList(text);
    // An empty or missing file is an empty list: it is what a first save
    // locks.
    if (!parsed.isList) {
        why = "keine Bestenliste von duplicateGame, bleibt unveraendert";
        return std::nullopt;
    }
    rankEntries(parsed.entries);
    return parsed;
}

// Saves entry into name under its lock, or reports why it could not. What
// is shown afterwards is what the file was last seen to hold: seen, the
// entries of the first read, when the lock could not be had.
Shown save(const std::string &name, const Entry &entry, const Shown &seen)
{
    Shown shown = seen;
    std::string notList;
    std::vector<Entry> merged;
    std::optional<std::size_t> place;
    // Other games may have saved since the first read. The merge may run
    // more than once, with what the file holds each time; what it held last
    // counts, so no message is written here.
    const Change change = [&](const std::string &current) -> std::optional<std::string> {
        notList.clear();
        const std::optional<ParsedList> stored = parseStored(current, notList);
        if (!stored) {
            shown = {};
            return std::nullopt;
        }
        shown = {stored->entries, std::nullopt, false, stored->kept.size()};
        merged = stored->entries;
        place = mergeEntry(merged, entry);
        if (!place) {
            shown.notGoodEnough = true;
            return std::nullopt;
        }
        return formatList(merged, stored->kept);
    };
    Failure failure;
    const std::optional<Replaced> replaced = replaceFile(name, maxFileBytes, lockWait, change, failure);
    if (!replaced || !notList.empty()) {
        report(name, replaced ? notList : reason(failure), true);
        return shown;
    }
    if (!replaced->replaced) {
        return shown;
    }
    // The file holds the entry now: this is shown even if a message below
    // runs out of memory.
    state.shown = {std::move(merged), place, false, shown.unreadable};
    if (replaced->groupLost != 0) {
        report(name,
               "gespeichert, aber Gruppe " + std::to_string(replaced->group) +
                   " nicht behalten: " + std::strerror(replaced->groupLost),
               false);
    }
    if (replaced->notOnDisk != 0) {
        report(name, std::string("gespeichert, aber nicht sicher auf Platte: ") + std::strerror(replaced->notOnDisk),
               false);
    }
    return state.shown;
}

Shown load(const std::string &name)
{
    Failure failure;
    std::string notList;
    const std::optional<std::string> file = readFile(name, maxFileBytes, failure);
    const std::optional<ParsedList> stored = file ? parseStored(*file, notList) : std::nullopt;
    if (!stored) {
        report(name, file ? notList : reason(failure), state.pending.has_value());
        return {};
    }
    Shown shown{stored->entries, std::nullopt, state.pending.has_value(), stored->kept.size()};
    std::vector<Entry> merged = stored->entries;
    if (state.pending && mergeEntry(merged, *state.pending)) {
        shown = save(name, *state.pending, {stored->entries, std::nullopt, false, shown.unreadable});
    }
    // Kept lines are never lost, and never shown: only their number is told.
    if (shown.unreadable > 0) {
        report(name, std::to_string(shown.unreadable) + " unlesbare Zeile(n) uebersprungen, bleiben in der Datei",
               false);
    }
    return shown;
}

// After std::bad_alloc: one message, written without allocating, that says
// whether the entry is lost. What the file was seen to hold is kept only
// when the entry was saved; otherwise the table must not claim anything.
void outOfMemory()
{
    const bool saved = state.shown.fresh.has_value();
    std::fputs(state.pending && !saved ? "duplicateGame: Bestenliste: kein Speicher mehr, Ergebnis nicht gespeichert\n"
                                       : "duplicateGame: Bestenliste: kein Speicher mehr\n",
               stderr);
    if (!saved) {
        state = Highscores{};
    }
}

// Runs one of the module's operations; running out of memory costs at most
// the save, and says so.
template <typename Operation> void guarded(Operation operation)
{
    try {
        operation();
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
}

} // namespace

} // namespace highscore

unsigned int addHighscore(const char *name, double seconds, unsigned int count)
{
    using namespace highscore;
    const std::uint32_t earned = points(seconds, count);
    guarded([&] {
        const std::int64_t now =
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
        state.pending = Entry{earned, storedSeconds(seconds), count, std::clamp<std::int64_t>(now, 0, maxDate),
                              cleanName(name != nullptr ? name : "")};
    });
    return earned;
}

void loadHighscores(const char *fileName)
{
    using namespace highscore;
    guarded([&] { state.shown = load(fileName); });
}

void showHighscores()
{
    using namespace highscore;
    guarded([] {
        const Shown &shown = state.shown;
        std::fputs("Bestenliste:\n", stdout);
        if (!shown.entries) {
            std::fputs("  Nicht lesbar.\n", stdout);
        } else if (shown.entries->empty()) {
            std::fputs("  Noch keine Eintraege.\n", stdout);
        } else {
            // Names as the locale's character set allows them to be shown.
            const std::string table = tableText(*shown.entries, shown.fresh, localCharset());
            std::fwrite(table.data(), 1, table.size(), stdout);
        }
        if (shown.notGoodEnough) {
            std::fputs("Ihr Ergebnis reicht nicht fuer die Bestenliste.\n", stdout);
        }
    });
    std::fflush(stdout);
}

void saveHighscores(const char * /*fileName*/) {}

void clearHighscores()
{
    highscore::state = highscore::Highscores{};
}
