// Placeholder until the real list lands: rates and forgets.
#include "highscore.h"

unsigned int addHighscore(const char *, double, unsigned int count)
{
    return count;
}
void loadHighscores(const char *) {}
void showHighscores() {}
void saveHighscores(const char *) {}
void clearHighscores() {}
