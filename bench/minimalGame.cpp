// minimalGame - the game's console traffic and nothing else, the yardstick for
// what the whole game process costs: the same prompts and reads, the same
// number line of count fields " %5d", one verdict, and the highscore file
// read and printed. The numbers come from a formula, not from a draw, and no
// duplicate is searched for.

#include <cstdio>

namespace {

unsigned int readNumber(const char *prompt)
{
    for (;;) {
        std::printf("%s", prompt);
        std::fflush(stdout);
        unsigned int number = 0;
        const int converted = std::scanf("%u", &number);
        int rest = 0;
        do {
            rest = std::getchar();
        } while (rest != '\n' && rest != EOF);
        if (converted == 1 || rest == EOF) {
            return number;
        }
    }
}

} // namespace

int main()
{
    const unsigned int count = readNumber("Wie viele Zahlen sollen gezeigt werden: ");
    std::fputs("Numbers:", stdout);
    for (unsigned int i = 0; i < count; ++i) {
        std::printf(" %5d", static_cast<int>(i * 7919 % (2 * count) + 1));
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);

    const unsigned int guess = readNumber("Welche Zahl kommt doppelt vor: ");
    std::printf("Leider ist %u nicht korrekt. Richtig waere %u gewesen.\n", guess, 1U);

    if (std::FILE *list = std::fopen("highscores.txt", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, list) != nullptr) {
            std::fputs(line, stdout);
        }
        std::fclose(list);
    }
    return 0;
}
