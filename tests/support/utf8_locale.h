// A test in a UTF-8 locale: names are measured with the C library's
// wcwidth, which knows the characters only there, as the game's players
// have it.
#pragma once

#include <gtest/gtest.h>

#include <clocale>

class Utf8Locale : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};
