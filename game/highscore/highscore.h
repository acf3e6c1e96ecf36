// highscore.h - the highscore list of the game, kept in a text file that
// the players of one directory share.
//
// One game makes the five calls in this order, and each does its work so:
//
//   addHighscore     rates a right answer and keeps it as this game's
//                    entry; no file is touched;
//   loadHighscores   reads the list, and where the list holds the entry
//                    by its rules (rules.h), saves it there and then,
//                    under the list's lock;
//   showHighscores   writes the table of what the file was seen to hold;
//   saveHighscores   does nothing: loadHighscores has saved;
//   clearHighscores  forgets the list and the entry.
//
// The save happens in loadHighscores because the order of calls puts the
// table between load and save, and the table is to show the list with the
// entry in it; and no lock may be held while a terminal may block, as the
// table's output may, so the lock cannot last until saveHighscores.
//
// The module keeps its own state between the calls and reports its own
// failures on standard error, one line each, naming the file; the line for
// running out of memory names none. None of them ends the game. How a save
// works is in doc/highscore-file.md; what a player sees, every message
// among it, in the manual page.
#pragma once

// Rates one correct answer and keeps it as this game's entry, with the name
// cleaned (cleanName) and the current date. Returns the points earned,
// highscore::points(seconds, count).
unsigned int addHighscore(const char *name, double seconds, unsigned int count);

// Reads the list stored in fileName; a missing file is an empty list. With
// an entry from addHighscore that the list holds, it also saves it: under
// a lock on fileName itself it reads the file again, merges the entry in
// and replaces the file. Where the lock was had, the list shown
// afterwards is what the file holds then; where not, what the first read
// found. A file that is not this game's list, or that cannot be read, is
// never written, and neither is a list that would grow past maxFileBytes.
// A first save, which creates an empty list to lock it, leaves that empty
// list when it fails.
void loadHighscores(const char *fileName);

// Writes the list to standard output as a table that fits 80 columns,
// marking this game's entry when the file holds it, and flushes it.
void showHighscores();

// Nothing is left to do: loadHighscores has saved the entry. Kept for the
// game's order of calls.
void saveHighscores(const char *fileName);

// Releases the list and forgets this game's entry.
void clearHighscores();
