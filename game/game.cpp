// The game: asks for a count, shows that many numbers of which one occurs
// twice, times the player's answer and hands a correct one to the highscore
// list.

#include "highscore.h"
#include "numbers.h"
#include "timer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr unsigned int minCount = 3;
constexpr unsigned int maxCount = 1000;
constexpr const char *highscoreFile = "highscores.txt";

// Status for standard input ending (or failing) while a number is awaited.
constexpr int endOfInputStatus = 2;

// Writes the prompt and reads a number until a line starts with one. Only
// the first number of a line counts; the rest of the line is dropped.
// Returns nothing when standard input ends or fails before a number came.
std::optional<unsigned int> inputNumber(const char *prompt)
{
    for (;;) {
        std::printf("%s", prompt);
        // The player must see the prompt before the read blocks, also when
        // standard output is a pipe.
        std::fflush(stdout);
        unsigned int number = 0;
        const int converted = std::scanf("%u", &number);
        if (converted == EOF) {
            return std::nullopt;
        }
        int rest = 0;
        do {
            rest = std::getchar();
        } while (rest != '\n' && rest != EOF);
        if (converted == 1) {
            return number;
        }
        if (rest == EOF) {
            return std::nullopt;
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
    std::fflush(stdout);
}

int endOfInput()
{
    std::fputs("duplicateGame: Eingabe zu Ende, bevor eine Zahl gelesen wurde.\n", stderr);
    return endOfInputStatus;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        // A missing or empty program name (argc 0, which Linux turns into one
        // empty argument) must still give a usage line that names the game.
        const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
        const char *program = named ? argv[0] : "duplicateGame";
        std::fprintf(stderr, "Usage: %s <player name>\n", program);
        return 1;
    }
    const char *playerName = argv[1];

    unsigned int count = 0;
    while (count < minCount || count > maxCount) {
        const std::optional<unsigned int> answer = inputNumber("Wie viele Zahlen sollen gezeigt werden: ");
        if (!answer) {
            return endOfInput();
        }
        count = *answer;
    }

    unsigned int *numbers = createNumbers(count);
    showNumbers(numbers, count);

    startTimer();
    const std::optional<unsigned int> guess = inputNumber("Welche Zahl kommt doppelt vor: ");
    if (!guess) {
        std::free(numbers);
        return endOfInput();
    }
    const double seconds = stopTimer();
    // Looked up only now, so that its cost never counts against the player.
    const unsigned int duplicate = getDuplicate(numbers, count);

    if (*guess == duplicate) {
        const unsigned int points = addHighscore(playerName, seconds, count);
        std::printf("Sie haben die korrekte Zahl in %.6lf Sekunde(n) gefunden und %u Punkte erzielt.\n", seconds,
                    points);
    } else {
        std::printf("Leider ist %u nicht korrekt. Richtig waere %u gewesen.\n", *guess, duplicate);
    }

    loadHighscores(highscoreFile);
    showHighscores();
    saveHighscores(highscoreFile);
    clearHighscores();

    std::free(numbers);
    return 0;
}
