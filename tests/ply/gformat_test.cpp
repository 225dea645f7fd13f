// The fast "%g" path gives the C library's text for every value it takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "ply/gformat.h"

namespace {

std::string libc(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
}

// Empty when the fast path declines the value.
std::string fast(double d) {
    char text[64];
    char *end = plyformat::shortG(text, d);
    return end ? std::string(text, end) : std::string();
}

TEST(ShortG, SameTextAsTheCLibraryOnChosenValues) {
    const double values[] = {
        0.0, -0.0, 1, -1, 0.5, 0.75, 255, 3, 0.1f, 0.0001f, 0.0001, 9.99999e-05f, 1e-4f,
        100000, 999999, 999999.5, 1000000, 1234565, 1234575, 1234585, -1234565, 1e6f, 1e7f,
        123456.5, 123457.5, 1e-10f, 3.0517578125e-05, 1.17549435e-38f, 1e14f, 9.99e14f,
        0.333333343f, 65536, 16777216, 0.000123456f, 5e-5f, 1.5e-5f};
    for (double d : values) {
        const std::string f = fast(d);
        if (!f.empty()) {
            EXPECT_EQ(f, libc(d)) << d;
        }
    }
    EXPECT_EQ(fast(0.0), "0");
    EXPECT_EQ(fast(999999.5), "1e+06");     // a tie, rounded to even
    EXPECT_EQ(fast(1234565), "1.23456e+06");
    EXPECT_EQ(fast(0.1), "");                 // not a float's value: declined
    EXPECT_EQ(fast(1e300), "");
    EXPECT_EQ(fast(1.17549435e-38f), "");     // below the fast range
}

// Every float bit pattern in the fast range, sampled: millions of values.
TEST(ShortG, SameTextAsTheCLibraryOnSampledFloats) {
    std::mt19937 rng(12345);
    long compared = 0;
    for (int i = 0; i < 3000000; ++i) {
        std::uint32_t bits = rng();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        const std::string mine = fast(f);
        if (mine.empty()) continue;
        ++compared;
        ASSERT_EQ(mine, libc(f)) << "bits " << bits;
    }
    EXPECT_GT(compared, 500000);  // the sample reached the fast path
}

// Whole numbers and short decimals, where ties and trailing zeros are common.
TEST(ShortG, SameTextAsTheCLibraryOnRoundNumbers) {
    for (int i = -2000000; i <= 2000000; i += 7) {
        ASSERT_EQ(fast(i), libc(i)) << i;
        const float tenth = static_cast<float>(i) / 1024.0f;
        ASSERT_EQ(fast(tenth), libc(tenth)) << tenth;
    }
}

}  // namespace
