// player_name.h - a player's name made safe for the highscore file and the
// terminal, and measured in terminal columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace highscore {

// A stored name has at most this many bytes.
constexpr std::size_t maxNameBytes = 64;

// The name as the list keeps it: valid UTF-8 of at most maxNameBytes bytes,
// cut at a character boundary. Every byte of invalid UTF-8, every control
// character (C0, DEL, C1), every format character (bidi controls, zero-width
// characters, U+FEFF and the rest of category Cf) and the line and paragraph
// separators U+2028 and U+2029 become U+FFFD. The one exception is the
// zero-width joiner inside an emoji sequence, which only glues two pictures.
// So a clean name holds no tab or line end, cannot reorder or hide text,
// and cleaning it again changes nothing. This function can't fail, but for
// std::bad_alloc.
std::string cleanName(std::string_view raw);

// The columns that a terminal gives clean text: each grapheme cluster takes
// the width of its widest character, so a wide (East Asian) character or an
// emoji sequence takes 2 and a combining mark none.
std::size_t columns(std::string_view text);

// Clean text cut to at most width columns at a grapheme cluster boundary;
// text that had to be cut ends in "…". width must be at least 1.
std::string cutToColumns(std::string_view text, std::size_t width);

} // namespace highscore
