// highscore.h - the highscore list of the game, kept in a text file that
// the players of one directory share.
//
// One game uses it in this order: addHighscore (only after a correct
// answer), loadHighscores, showHighscores, saveHighscores, clearHighscores.
// The module keeps its own state between the calls and reports its own
// failures on standard error, one line each, naming the file; none of them
// ends the game, and running out of memory is one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Rates one correct answer and keeps it as this game's entry, with the name
// cleaned (cleanName) and the current date. Returns the points earned,
// highscore::points(seconds, count).
unsigned int addHighscore(const char *name, double seconds, unsigned int count);

// Reads the list stored in fileName. With an entry from addHighscore that
// the list holds by its rules (rules.h), it also saves it there and then:
// under a lock on fileName itself it reads the file again, merges the
// entry in and replaces the file, so that the list shown afterwards is
// what the file holds.
//
// A missing file is an empty list. A file that is no regular file (a
// symlink among them), that is not this game's list (a list of the former
// version 1 among them), or that is longer than maxFileBytes, is never
// written: one message says so. Lines that are no entry stay in the file,
// after the entries, and one message counts them. A save whose list would
// grow past maxFileBytes is refused. A lock that stays taken 3 s on end, or
// a wait of 30 s in all, means the entry is not saved, which one message
// says; after 1 s of waiting, one line says why the game waits. A first
// save, which creates an empty list to lock it, leaves that empty list when
// it fails.
void loadHighscores(const char *fileName);

// Writes the list to standard output as a table that fits 80 columns,
// marking this game's entry when the file holds it, and flushes it.
void showHighscores();

// Nothing is left to do: loadHighscores has saved the entry, so that the
// table could show the truth. Kept for the game's order of calls.
void saveHighscores(const char *fileName);

// Releases the list and forgets this game's entry.
void clearHighscores();
