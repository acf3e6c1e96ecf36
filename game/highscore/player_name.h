// player_name.h - a player's name made safe for the highscore file and the
// terminal, and fitted into the columns that the table leaves it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace highscore {

// A stored name has at most this many bytes.
constexpr std::size_t maxNameBytes = 64;

// The name as the list keeps it: valid UTF-8 in Unicode normal form C, cut
// at a character boundary to at most maxNameBytes bytes, and then without
// the blanks (category Zs) at either end. Every byte of invalid UTF-8,
// every control character (C0, DEL, C1), every format character (bidi
// controls, zero-width characters, U+FEFF and the rest of category Cf),
// every unassigned code point (category Cn, which has no agreed look) and
// the line and paragraph separators U+2028 and U+2029 become U+FFFD. The
// one exception is the zero-width joiner inside an emoji sequence, which
// only glues two pictures. So a clean name holds no tab or line end,
// cannot reorder or hide text, and cleaning it again changes nothing; two
// names that differ only in normal form or in outer blanks clean to the
// same bytes, while case still tells names apart. This function can't
// fail, but for std::bad_alloc.
std::string cleanName(std::string_view raw);

// Whether name is one that this game or an earlier version may have
// stored: clean, but that it may hold unassigned code points, which
// earlier versions kept and a later Unicode may assign, and need not be
// NFC nor free of outer blanks, which earlier versions did not ask.
// cleanName makes such a name clean.
bool isStoredName(std::string_view name);

// How the table may write characters, as the locale's character set allows.
enum class Charset {
    utf8,  // as they are
    ascii, // every code point outside ASCII as one '?'
};

// utf8 when the character set of LC_CTYPE is UTF-8, ascii otherwise; so
// only after setlocale(LC_CTYPE, "") does it follow the user's locale.
Charset localCharset();

// An upper bound of the columns that a terminal in a UTF-8 locale of
// non-CJK width gives clean text, whether it measures code points (xterm,
// VTE, tmux, the C library's wcwidth) or grapheme clusters; East Asian
// Ambiguous characters count 1, as wcwidth counts them. Needs a UTF-8
// LC_CTYPE; in any other, most characters outside ASCII count 2.
std::size_t columns(std::string_view text);

// Clean text as the table shows it in charset within width columns, width
// at least 3. With utf8 the text itself when columns(text) fits, else cut
// at a grapheme cluster boundary and ended with "…" (one column). With
// ascii every code point outside ASCII becomes '?', and a cut text ends with
// "..." (three columns).
std::string fitToColumns(std::string_view text, std::size_t width, Charset charset);

} // namespace highscore
