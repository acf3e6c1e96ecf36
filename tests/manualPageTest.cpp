// The manual pages against the game's sources: every German text that the
// game can show, each string literal of game/ that holds one, must stand in
// the English page and in the German one as groff renders them. The texts
// are read from the sources, so a new or changed message that a page lacks
// fails here. The German page's recipes must also be the English page's
// commands.

#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The bytes that the escape at text[i] (just after its backslash) stands
// for; i is left on the escape's last character.
std::string unescape(std::string_view text, std::size_t &i)
{
    const char c = text[i];
    switch (c) {
    case 'n': return "\n";
    case 't': return "\t";
    case 'r': return "\r";
    case 'a': return "\a";
    case 'b': return "\b";
    case 'f': return "\f";
    case 'v': return "\v";
    case 'x': {
        const std::size_t digits = text.find_first_not_of("0123456789abcdefABCDEF", i + 1);
        const std::string hex(text.substr(i + 1, digits - i - 1));
        i += hex.size();
        return std::string(1, static_cast<char>(std::stoul(hex, nullptr, 16)));
    }
    default:
        if (isOctal(c)) {
            unsigned int value = 0;
            for (int digits = 0; digits < 3 && i < text.size() && isOctal(text[i]); ++digits, ++i) {
                value = value * 8 + static_cast<unsigned int>(text[i] - '0');
            }
            --i;
            return std::string(1, static_cast<char>(value));
        }
        // \\, \", \', \? and the rest stand for themselves here.
        return std::string(1, c);
    }
}

// The text of the string literal whose opening quote is at source[i], raw
// ones (R"x(...)x") included; i is left just past its closing quote.
std::string readStringLiteral(std::string_view source, std::size_t &i)
{
    std::string text;
    if (i > 0 && source[i - 1] == 'R') {
        const std::size_t open = source.find('(', i);
        const std::string close = ")" + std::string(source.substr(i + 1, open - i - 1)) + "\"";
        const std::size_t end = source.find(close, open);
        text = source.substr(open + 1, end - open - 1);
        i = end + close.size();
        return text;
    }
    for (++i; i < source.size() && source[i] != '"'; ++i) {
        if (source[i] == '\\') {
            ++i;
            text += unescape(source, i);
        } else {
            text += source[i];
        }
    }
    ++i;
    return text;
}

// Passes over the character literal whose quote is at source[i], or over
// the quote alone where it is a digit separator (1'000).
void skipCharLiteral(std::string_view source, std::size_t &i)
{
    std::size_t start = i;
    while (start > 0 && isIdentifierChar(source[start - 1])) {
        --start;
    }
    const bool separator = start < i && std::isdigit(static_cast<unsigned char>(source[start])) != 0;
    ++i;
    if (separator) {
        return;
    }
    for (; i < source.size() && source[i] != '\''; ++i) {
        i += source[i] == '\\' ? 1 : 0;
    }
    ++i;
}

// The string literals of a C or C++ source, escapes resolved, with adjacent
// literals joined as the compiler joins them. Comments and character
// literals are passed over.
std::vector<std::string> stringLiterals(std::string_view source)
{
    std::vector<std::string> literals;
    bool joinable = false; // nothing but blanks and comments since the last literal
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (source.substr(i, 2) == "//") {
            i = std::min(source.find('\n', i), source.size());
        } else if (source.substr(i, 2) == "/*") {
            i = std::min(source.find("*/", i + 2), source.size()) + 2;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else if (c == '"') {
            std::string text = readStringLiteral(source, i);
            if (joinable) {
                literals.back() += text;
            } else {
                literals.push_back(std::move(text));
            }
            joinable = true;
        } else {
            if (c == '\'') {
                skipCharLiteral(source, i);
            } else {
                ++i;
            }
            joinable = false;
        }
    }
    return literals;
}

// A printf conversion, which stands for one word of the page ("%u" for
// "1828", "%s" for "reason").
const std::regex conversion(R"(%[-+ #0]*[0-9*]*(\.[0-9*]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp])");

// Whether a literal holds text of two words or more: words being what
// blanks separate, with at least two letters each, and conversions taken
// out first. "Numbers:", "highscores.txt" and "%s: %s%s" are one word or
// none; ", Ergebnis nicht gespeichert" and " s nicht frei" are two or more.
bool hasTwoWords(const std::string &literal)
{
    std::istringstream words(std::regex_replace(literal, conversion, " "));
    int count = 0;
    for (std::string word; words >> word;) {
        count += std::count_if(word.begin(), word.end(),
                               [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }) >= 2
                     ? 1
                     : 0;
    }
    return count >= 2;
}

// The literals of two words or more that are not German, which the page
// need not hold: the usage line, which is English, and the headers of the
// file's format. Each must still occur in the sources, so that this list
// cannot outlive them; any other literal of two words is taken as German.
const std::set<std::string> notGerman = {
    "Usage: %s <player name>\n",
    "duplicateGame highscores 2",
};

std::string readWhole(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every string literal of the game's sources, *.cpp and *.h, with the
// file it comes from.
std::vector<std::pair<std::string, fs::path>> gameLiterals()
{
    std::vector<std::pair<std::string, fs::path>> all;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(DUPLICATE_GAME_SOURCES)) {
        const fs::path &file = entry.path();
        if (entry.is_regular_file() && (file.extension() == ".cpp" || file.extension() == ".h")) {
            for (std::string &literal : stringLiterals(readWhole(file))) {
                all.emplace_back(std::move(literal), file);
            }
        }
    }
    return all;
}

std::string foldBlanks(const std::string &text)
{
    std::string folded = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    const std::size_t first = folded.find_first_not_of(' ');
    const std::size_t last = folded.find_last_not_of(' ');
    return first == std::string::npos ? "" : folded.substr(first, last - first + 1);
}

// The page as plain text, without hyphenation, its blanks and line ends
// folded into single blanks. A hyphen at the end of a line is taken once
// as a hyphen and once as a hyphenation (joined), in the two texts
// returned. The German page is UTF-8, which groff reads through preconv
// (-k) and writes, umlauts and all, to the utf8 device.
std::vector<std::string> renderedPage(const std::string &page)
{
    const ProcessResult groff = runProcess(
        DUPLICATE_GROFF, {DUPLICATE_GROFF, "-k", "-man", "-Tutf8", "-rHY=0", "-P-cbou", page}, "", fs::current_path());
    EXPECT_EQ(groff.status, 0) << groff.err;
    // Overstriking, should any be left: "x\bx" is a bold x, "_\bx" an
    // underlined one.
    const std::string plain = std::regex_replace(groff.out, std::regex(".\b"), "");
    const std::regex lineEndHyphen(R"(-\n\s*)");
    return {foldBlanks(std::regex_replace(plain, lineEndHyphen, "-")),
            foldBlanks(std::regex_replace(plain, lineEndHyphen, ""))};
}

// A literal as a pattern over the folded page: blanks folded, leading and
// trailing ones dropped, each conversion one word.
std::regex pattern(const std::string &literal)
{
    const std::string folded = foldBlanks(literal);
    std::string expression;
    std::sregex_iterator next(folded.begin(), folded.end(), conversion);
    std::size_t done = 0;
    const auto quote = [&expression](std::string_view text) {
        for (const char c : text) {
            if (std::string_view(R"(\^$.|?*+()[]{}/)").find(c) != std::string_view::npos) {
                expression += '\\';
            }
            expression += c;
        }
    };
    for (; next != std::sregex_iterator(); ++next) {
        quote(std::string_view(folded).substr(done, static_cast<std::size_t>(next->position()) - done));
        expression += R"(\S+)";
        done = static_cast<std::size_t>(next->position() + next->length());
    }
    quote(std::string_view(folded).substr(done));
    return std::regex(expression);
}

TEST(ManualPage, ReadsTheLiteralsOfASource)
{
    const std::string source = "// \"not this\"\n"
                               "/* nor \"this\" */\n"
                               "const char *a = \"Zwei \" /* joined */ \"Teile\\tund\\x41\\101\";\n"
                               "char quote = '\"'; int million = 1'000'000;\n"
                               "const char *b = R\"x(roh \"da\")x\", *c = \"\";\n";
    const std::vector<std::string> expected = {"Zwei Teile\tundAA", "roh \"da\"", ""};
    EXPECT_EQ(stringLiterals(source), expected);
}

// The recipes of a page's source, each under the name after its
// ".\" recipe-begin" (empty where there is none): the lines up to
// ".\" recipe-end", less roff comments and shell comments (from a "#" at
// the start of a line or after a blank), and less the lines that held
// nothing else.
std::map<std::string, std::vector<std::string>> recipes(const std::string &source)
{
    const std::regex begin(R"(\.\\" recipe-begin(?: (.*))?)");
    const std::regex shellComment(R"(\s*(^|\s)#.*)");
    std::map<std::string, std::vector<std::string>> found;
    std::vector<std::string> *recipe = nullptr;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        std::smatch name;
        if (std::regex_match(line, name, begin)) {
            recipe = &found[name[1].str()];
        } else if (line == R"(.\" recipe-end)") {
            recipe = nullptr;
        } else if (recipe != nullptr && !line.starts_with(R"(.\")")) {
            std::string command = std::regex_replace(line, shellComment, "");
            if (!command.empty()) {
                recipe->push_back(std::move(command));
            }
        }
    }
    return found;
}

TEST(ManualPage, ReadsTheRecipesOfAPage)
{
    const std::string source = ".PP\n"
                               ".\\\" recipe-begin share\n"
                               ".EX\n"
                               "# make the group\n"
                               "groupadd \"$group\"  # once\n"
                               ".\\\" a roff comment\n"
                               "echo \"$#\" x#y\n"
                               ".EE\n"
                               ".\\\" recipe-end\n"
                               "not in a recipe\n"
                               ".\\\" recipe-begin\n"
                               "mv a b\n"
                               ".\\\" recipe-end\n";
    const std::map<std::string, std::vector<std::string>> expected = {
        {"share", {".EX", "groupadd \"$group\"", "echo \"$#\" x#y", ".EE"}},
        {"", {"mv a b"}},
    };
    EXPECT_EQ(recipes(source), expected);
}

// The German page's recipes are the English page's, by name, command for
// command: a command changed in one page only, a recipe missing from one,
// or a marker that po4a moved off its block fails here. Their comments
// are translated and so may differ.
TEST(ManualPage, GermanRecipesAreTheEnglishCommands)
{
    const auto english = recipes(readWhole(DUPLICATE_MANUAL_PAGE));
    EXPECT_FALSE(english.empty()) << "no recipe in " << DUPLICATE_MANUAL_PAGE;
    EXPECT_EQ(recipes(readWhole(DUPLICATE_MANUAL_PAGE_DE)), english);
}

class EachPage : public testing::TestWithParam<const char *> {};

TEST_P(EachPage, HoldsEveryGermanTextOfTheGame)
{
    if (std::string_view(DUPLICATE_GROFF).empty()) {
        GTEST_SKIP() << "no groff to render the page; Debian package groff-base";
    }
    const std::vector<std::string> page = renderedPage(GetParam());
    std::set<std::string> listed;
    std::set<std::string> missing;
    int checked = 0;
    for (const auto &[literal, file] : gameLiterals()) {
        if (notGerman.contains(literal)) {
            listed.insert(literal);
            continue;
        }
        if (!hasTwoWords(literal)) {
            continue;
        }
        ++checked;
        const std::regex wanted = pattern(literal);
        const bool found = std::any_of(page.begin(), page.end(),
                                       [&](const std::string &text) { return std::regex_search(text, wanted); });
        if (!found && missing.insert(literal).second) {
            ADD_FAILURE() << GetParam() << " lacks \"" << foldBlanks(literal) << "\" of " << file.filename().string();
        }
    }
    EXPECT_GT(checked, 0) << "no German text found under " << DUPLICATE_GAME_SOURCES;
    for (const std::string &literal : notGerman) {
        EXPECT_TRUE(listed.contains(literal)) << "no longer in the sources, drop it from notGerman: " << literal;
    }
}

INSTANTIATE_TEST_SUITE_P(EnglishAndGerman, EachPage, testing::Values(DUPLICATE_MANUAL_PAGE, DUPLICATE_MANUAL_PAGE_DE));

} // namespace
