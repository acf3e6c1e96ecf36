// Players' names: made safe for the file and the terminal, and measured.

#include "highscore_cases.h"
#include "player_name.h"
#include "utf8_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using cases::repeated;
using cases::rightToLeftOverride;
using PlayerName = Utf8Locale;
using PlayerNameWidth = Utf8Locale;

} // namespace

TEST_F(PlayerName, IsCleanedOfEverythingThatHidesOrBreaksText)
{
    for (const cases::NameCase &c : cases::nameCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(highscore::cleanName(c.given), c.stored);
        EXPECT_EQ(highscore::cleanName(c.stored), c.stored) << "cleaning twice changed it";
        EXPECT_EQ(highscore::fitToColumns(c.stored, cases::shownColumns, highscore::Charset::utf8), c.shown);
    }
}

// Catches a name kept apart from the same name in another normal form or
// with blanks around it, and a cut made before composing or one that
// leaves a blank at the end.
TEST_F(PlayerName, TakesOneFormAndNoOuterBlanks)
{
    const std::string zoe = "Zo\xc3\xab"; // with U+00EB, precomposed
    const std::string quaAtTheCut = std::string(61, 'a') + "\xe0\xa5\x98";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zoe\xcc\x88", zoe},
        {zoe, zoe},
        {"\xe2\x84\xab", "\xc3\x85"},                 // the angstrom sign is A with a ring
        {"\xe1\x84\x80\xe1\x85\xa1", "\xea\xb0\x80"}, // Hangul jamo make a syllable
        {"Anna ", "Anna"},
        {"  Anna  ", "Anna"},
        {"\xc2\xa0"
         "Anna\xe3\x80\x80",
         "Anna"},                     // no-break and ideographic space
        {"Anna\xe2\x80\x80", "Anna"}, // en quad, which NFC makes an en space
        {"Anna  Lena", "Anna  Lena"},
        {"anna", "anna"},
        {"   ", ""},
        {"\xe3\x80\x80", ""},
        // 65 bytes, 64 once composed: the accent is kept whole.
        {std::string(62, 'a') + "e\xcc\x81", std::string(62, 'a') + "\xc3\xa9"},
        // U+0958 is U+0915 U+093C in NFC: six bytes, of which three fit.
        {quaAtTheCut, std::string(61, 'a') + "\xe0\xa4\x95"},
        // The cut leaves a blank at the end, which goes too.
        {std::string(63, 'a') + " b", std::string(63, 'a')},
        {" " + std::string(64, 'a'), std::string(63, 'a')},
        // A tab is no blank but a control character.
        {"Anna\t", "Anna\xef\xbf\xbd"},
    };
    for (const auto &[given, stored] : cases) {
        EXPECT_EQ(highscore::cleanName(given), stored) << given;
        EXPECT_EQ(highscore::cleanName(stored), stored) << given;
    }
}

TEST_F(PlayerName, StoredNamesMayHoldWhatEarlierVersionsKept)
{
    EXPECT_TRUE(highscore::isStoredName("Anna"));
    EXPECT_TRUE(highscore::isStoredName("a\xcd\xb8"));
    // Earlier versions neither composed names nor took off their blanks.
    EXPECT_TRUE(highscore::isStoredName("Zoe\xcc\x88"));
    EXPECT_TRUE(highscore::isStoredName(" Anna\xc2\xa0"));
    EXPECT_FALSE(highscore::isStoredName("a\x1b[2J"));
    EXPECT_FALSE(highscore::isStoredName("\xff"));
    EXPECT_FALSE(highscore::isStoredName(rightToLeftOverride));
    EXPECT_FALSE(highscore::isStoredName(std::string(65, 'a')));
}

// Every row counts at least what tmux 3.3a, xterm, VTE and wcwidth draw,
// and at least what terminals that measure whole clusters draw.
TEST_F(PlayerNameWidth, IsAnUpperBoundOfEveryTerminalsWidth)
{
    using highscore::Charset;
    struct Case {
        const char *label;
        std::string text;
        std::size_t columns;
        std::string utf8In6;
        std::string asciiIn6;
    };
    const std::string ellipsis = "\xe2\x80\xa6";
    const std::string raisedHand = "\xe2\x9c\x8b";      // U+270B, wide
    const std::string splayedHand = "\xf0\x9f\x96\x90"; // U+1F590, narrow to wcwidth
    const std::string darkSkin = "\xf0\x9f\x8f\xbe";    // U+1F3FE
    const std::string choseong = "\xe1\x84\x80";        // U+1100
    const std::string extensionH = "\xf0\xb1\x8d\x90";  // U+31350, wide since Unicode 15, unknown to glibc 2.36
    const std::string hexagram = "\xe4\xb7\x80";        // U+4DC0, 2 to glibc, 1 to utf8proc 2.8
    const std::vector<Case> cases = {
        {"empty", "", 0, "", ""},
        {"fits exactly", "Annika", 6, "Annika", "Annika"},
        {"one too many", "Annikas", 7, "Annik" + ellipsis, "Ann..."},
        {"CJK takes two each", "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97", 8,
         "\xe6\xbc\xa2\xe5\xad\x97" + ellipsis, "????"},
        {"combining accent takes none",
         "e\xcc\x81"
         "e\xcc\x81",
         2,
         "e\xcc\x81"
         "e\xcc\x81",
         "e?e?"},
        {"ambiguous width takes one", "\xc3\xbc\xce\xb1\xd0\xb6\xe2\x80\xa6", 4, "\xc3\xbc\xce\xb1\xd0\xb6\xe2\x80\xa6",
         "????"},
        {"skin tone on a wide base", raisedHand + darkSkin, 4, raisedHand + darkSkin, "??"},
        {"skin tone on a narrow base", splayedHand + darkSkin, 4, splayedHand + darkSkin, "??"},
        {"Hangul leading jamo", choseong + choseong, 4, choseong + choseong, "??"},
        {"spacing combining mark",
         "a\xe0\xa4\x83"
         "b",
         3,
         "a\xe0\xa4\x83"
         "b",
         "a?b"},
        {"joined emoji on a narrow base", "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5", 4,
         "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5", "????"},
        {"emoji newer than the C library", "\xf0\x9f\xa9\xb6", 2, "\xf0\x9f\xa9\xb6", "?"},
        {"keycap", "1\xef\xb8\x8f\xe2\x83\xa3", 2, "1\xef\xb8\x8f\xe2\x83\xa3", "1??"},
        {"flag", "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", 4, "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", "??"},
        {"family", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 6,
         "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", "?????"},
        {"cut keeps a letter with its accent",
         "abcde\xcc\x81"
         "fg",
         7, "abcde\xcc\x81" + ellipsis, "abc..."},
        {"wide character not split at the cut", "abcd\xe6\xbc\xa2x", 7, "abcd" + ellipsis, "abcd?x"},
        {"skin-toned emoji and blanks", repeated(raisedHand + darkSkin + " ", 3), 15,
         raisedHand + darkSkin + " " + ellipsis, "?? ..."},
        {"one cluster wider than the column", repeated(choseong, 21), 42, ellipsis, "..."},
        {"wide and newer than the C library", repeated(extensionH, 10), 20, repeated(extensionH, 2) + ellipsis,
         "???..."},
        {"wide to the C library, narrow to utf8proc", repeated(hexagram, 10), 20, repeated(hexagram, 2) + ellipsis,
         "???..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(highscore::columns(c.text), c.columns);
        EXPECT_EQ(highscore::fitToColumns(c.text, 6, Charset::utf8), c.utf8In6);
        EXPECT_EQ(highscore::fitToColumns(c.text, 6, Charset::ascii), c.asciiIn6);
    }
}
