// The game: asks for a count, shows that many numbers of which one occurs
// twice, times the player's answer and hands a correct one to the highscore
// list.

#include "highscore.h"
#include "numbers.h"
#include "rules.h"
#include "timer.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using highscore::maxCount;
using highscore::minCount;
constexpr const char *highscoreFile = "highscores.txt";

// Statuses other than 0 (a game played to its end) and 1 (wrong usage).
constexpr int endOfInputStatus = 2;  // standard input ended or failed while a number was awaited
constexpr int outOfMemoryStatus = 3; // no puzzle, or no answer to it, for want of memory
constexpr int outputStatus = 4;      // standard output could not be written; the game was played

// The errno of the first failure to write standard output; 0 while there
// was none.
int outputError = 0;

// Notes the first failure of standard output, if it has one now. errno is
// taken as the last call into stdio left it.
void noteOutput()
{
    if (outputError == 0 && std::ferror(stdout) != 0) {
        outputError = errno != 0 ? errno : EIO;
    }
}

// Sends everything written so far on its way and notes a failure.
void flushOutput()
{
    errno = 0;
    std::fflush(stdout);
    noteOutput();
}

// The blanks that may come before a number, line ends among them: those of
// the C locale, whatever locale is in force.
bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// What reading one line brought.
enum class Line { number, noNumber, end };

// Reads from standard input up to and including the next line end, one
// character at a time, so that no line is held in memory however long it
// is. Blanks and line ends before the number are skipped; then an optional
// '+' and the decimal digits make the number, which must not exceed
// 4294967295 (leading zeros are allowed). The rest of the line is dropped.
// Gives Line::number with *number set, Line::noNumber for a line without a
// number (a minus sign or a value beyond 32 bits included), or Line::end
// when standard input ends or fails before a line with a number is over.
Line readLine(unsigned int *number)
{
    int c = std::getchar();
    while (isBlank(c)) {
        c = std::getchar();
    }
    if (c == EOF) {
        return Line::end;
    }
    if (c == '+') {
        c = std::getchar();
    }
    bool digits = false;
    bool tooLarge = false;
    std::uint64_t value = 0;
    for (; isDigit(c); c = std::getchar()) {
        digits = true;
        if (!tooLarge) {
            value = value * 10 + static_cast<unsigned int>(c - '0');
            tooLarge = value > UINT32_MAX;
        }
    }
    while (c != '\n' && c != EOF) {
        c = std::getchar();
    }
    if (digits && !tooLarge) {
        *number = static_cast<unsigned int>(value);
        return Line::number;
    }
    return c == EOF ? Line::end : Line::noNumber;
}

// Writes the prompt and reads lines until one starts with a number (see
// readLine), writing the prompt again after each line that does not.
// Returns nothing when standard input ends or fails before a number came.
std::optional<unsigned int> inputNumber(const char *prompt)
{
    for (;;) {
        std::printf("%s", prompt);
        // The player must see the prompt before the read blocks, also when
        // standard output is a pipe.
        flushOutput();
        unsigned int number = 0;
        switch (readLine(&number)) {
        case Line::number: return number;
        case Line::end: return std::nullopt;
        case Line::noNumber: break;
        }
    }
}

// Writes "Numbers:" and the values on one line, each in six columns; writes
// nothing for a missing array.
void showNumbers(const unsigned int *numbers, unsigned int len)
{
    if (numbers == nullptr) {
        return;
    }
    std::fputs("Numbers:", stdout);
    for (std::uint32_t i = 0; i < len; ++i) {
        std::printf(" %5d", static_cast<int>(numbers[i]));
    }
    std::fputs("\n", stdout);
    // The clock starts right after this: the numbers must be on screen.
    flushOutput();
}

// Ends the prompt's line on standard output, so that on a terminal the
// message stands on a line of its own, and reports the end of the input.
int endOfInput()
{
    std::fputs("\n", stdout);
    std::fflush(stdout);
    std::fputs("duplicateGame: Eingabe zu Ende, bevor eine Zahl gelesen wurde.\n", stderr);
    return endOfInputStatus;
}

int outOfMemory()
{
    std::fputs("duplicateGame: Nicht genug Speicher fuer das Raetsel.\n", stderr);
    return outOfMemoryStatus;
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader of standard output or standard error that has gone, or a
    // file size limit that a write would pass, must not end the game before
    // its status is decided (the usage error's 1 included) and the score is
    // saved: the write fails instead, and is reported where it matters.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 2) {
        // A missing or empty program name (argc 0, which Linux turns into one
        // empty argument) must still give a usage line that names the game.
        const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
        const char *program = named ? argv[0] : "duplicateGame";
        std::fprintf(stderr, "Usage: %s <player name>\n", program);
        return 1;
    }
    const char *playerName = argv[1];
    // Only the character type, for the names in the table: %f keeps its point.
    std::setlocale(LC_CTYPE, "");

    unsigned int count = 0;
    while (count < minCount || count > maxCount) {
        const std::optional<unsigned int> answer = inputNumber("Wie viele Zahlen sollen gezeigt werden: ");
        if (!answer) {
            return endOfInput();
        }
        count = *answer;
    }

    // Counts from 3 to 1000 are always drawn, so NULL means no memory.
    unsigned int *numbers = createNumbers(count);
    if (numbers == nullptr) {
        return outOfMemory();
    }
    showNumbers(numbers, count);

    startTimer();
    const std::optional<unsigned int> guess = inputNumber("Welche Zahl kommt doppelt vor: ");
    if (!guess) {
        std::free(numbers);
        return endOfInput();
    }
    const double seconds = stopTimer();
    // Looked up only now, so that its cost never counts against the player.
    // A puzzle always has a duplicate: 0 means that its copy found no memory.
    const unsigned int duplicate = getDuplicate(numbers, count);
    if (duplicate == 0) {
        std::free(numbers);
        return outOfMemory();
    }

    if (*guess == duplicate) {
        const unsigned int points = addHighscore(playerName, seconds, count);
        std::printf("Sie haben die korrekte Zahl in %.6lf Sekunde(n) gefunden und %u Punkte erzielt.\n", seconds,
                    points);
    } else {
        std::printf("Leider ist %u nicht korrekt. Richtig waere %u gewesen.\n", *guess, duplicate);
    }
    flushOutput();

    loadHighscores(highscoreFile);
    errno = 0;
    showHighscores();
    noteOutput();
    saveHighscores(highscoreFile);
    clearHighscores();
    std::free(numbers);

    // The score is saved by now, whatever became of the output.
    flushOutput();
    if (outputError != 0) {
        std::fprintf(stderr, "duplicateGame: Ausgabe konnte nicht geschrieben werden: %s\n",
                     std::strerror(outputError));
        return outputStatus;
    }
    return 0;
}
