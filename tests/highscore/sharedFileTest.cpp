// The file that the players share, through its own interface: locked,
// read and replaced.

#include "shared_file.h"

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

TEST(HighscoreFile, AnUpdateIsUsedOnce)
{
    // A second commit would replace the list while the lock is held on the
    // file it replaced; a copy of a list read only in part would keep less
    // than the list held. Both are refused, and so is a copy after commit.
    std::string pattern = (std::filesystem::temp_directory_path() / "highscoreFileXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string name = (dir / "liste").string();
    highscore::Failure failure;
    std::optional<highscore::Update> update = highscore::Update::begin(name, 1024, std::chrono::milliseconds(100),
                                                                       failure);
    ASSERT_TRUE(update.has_value()) << failure.reason;
    EXPECT_TRUE(update->commit("erste\n", failure).has_value()) << failure.reason;
    EXPECT_FALSE(update->commit("zweite\n", failure).has_value());
    EXPECT_FALSE(update->keepCopy(failure).has_value());
    update.reset();

    std::optional<highscore::Update> cut = highscore::Update::begin(name, 3, std::chrono::milliseconds(100), failure);
    ASSERT_TRUE(cut.has_value()) << failure.reason;
    EXPECT_TRUE(cut->current().cut);
    EXPECT_EQ(cut->current().text, "ers");
    EXPECT_FALSE(cut->keepCopy(failure).has_value());
    cut.reset();

    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"liste"});
    std::string text;
    if (std::FILE *file = std::fopen(name.c_str(), "r")) {
        char buffer[64];
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    EXPECT_EQ(text, "erste\n");
    std::filesystem::remove_all(dir);
}
