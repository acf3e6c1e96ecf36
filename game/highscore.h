// highscore.h - the highscore list of the game, kept in a text file.
//
// One game uses it in this order: addHighscore (only after a correct
// answer), loadHighscores, showHighscores, saveHighscores, clearHighscores.
// The module keeps its own state between the calls and reports its own
// failures on standard error; none of them ends the game.
#pragma once

// Rates one correct answer and keeps it as this game's entry, to be merged
// into the list that loadHighscores reads. Returns the points earned.
unsigned int addHighscore(const char *name, double seconds, unsigned int count);

// Reads the list stored in fileName and merges this game's entry into it.
// A missing file is an empty list.
void loadHighscores(const char *fileName);

// Writes the list to standard output as a table, marking this game's entry.
void showHighscores();

// Stores the list in fileName, atomically and without losing entries that
// concurrent games saved in the meantime.
void saveHighscores(const char *fileName);

// Releases the list and forgets this game's entry.
void clearHighscores();
