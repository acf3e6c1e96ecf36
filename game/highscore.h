// highscore.h - the highscore list of the game, kept in a text file.
//
// One game uses it in this order: addHighscore (only after a correct
// answer), loadHighscores, showHighscores, saveHighscores, clearHighscores.
// The module keeps its own state between the calls and reports its own
// failures on standard error, one line each; none of them ends the game.
#pragma once

// Rates one correct answer and keeps it as this game's entry, to be merged
// into the list that loadHighscores reads. The name is copied, cut to 64
// bytes at a UTF-8 character boundary. Returns the points earned,
// round(1000 * count / (1 + seconds)) held to 32 bits; NaN or negative
// seconds count as 0. This function can't fail.
unsigned int addHighscore(const char *name, double seconds, unsigned int count);

// Reads the list stored in fileName and merges this game's entry into it.
// A missing file is an empty list, without a message. Lines that do not
// parse are skipped with one warning; a file that cannot be read, or is
// no regular file, is an empty list with one message.
void loadHighscores(const char *fileName);

// Writes the list to standard output as a table, marking this game's entry,
// and flushes it. Names are shown without their control characters.
void showHighscores();

// Stores the list in fileName, atomically and without losing entries that
// concurrent games saved in the meantime: the file is read again and merged
// under a lock on fileName.lock, then replaced through fileName.tmp. Does
// nothing when this game has no entry. On failure the old file stays as it
// was.
void saveHighscores(const char *fileName);

// Releases the list and forgets this game's entry.
void clearHighscores();
