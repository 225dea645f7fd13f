/*
 * Runs readParameters inside the test process on prepared command lines and compares all it prints
 * with an exact transcript. A table row gives the arguments, the content of a parameter file, if
 * there is one, and the expected text; the single test body turns the row into an argc/argv pair,
 * captures standard output and checks it. A separate test looks at the default values themselves,
 * which the printed form shows only to six decimals.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "proc.h"
#include "rd/rd.h"
#include "shell/shell.h"

namespace {

const char *kDefaults = "\tp1: 0.040000\n\tp2: 0.060000\n\tp3: 0.040000\n\tDg: 0.050000\n\tDs: 0.200000\n";

struct ParamCase {
    const char *name;
    std::vector<std::string> args;  // after the program name; "@" stands for the parameter file
    const char *file;               // its content; null: no file is made
    const char *heading;            // the line(s) after the path line; "@" stands for the file's path
    const char *echo;               // the five values as echoed
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ParamCase &c, std::ostream *os) { *os << c.name; }

class Parameters : public testing::TestWithParam<ParamCase> {};

TEST_P(Parameters, ReadAndEchoed) {
    const ParamCase &c = GetParam();
    std::string dir = testproc::tempDir(), path = dir + "/params.txt";
    // Null and "" differ here: null makes no file, while "" makes an empty one, which must still
    // be announced as the source of the parameters with the defaults echoed below.
    if (c.file) {
        std::FILE *f = std::fopen(path.c_str(), "w");
        std::fputs(c.file, f);
        std::fclose(f);
    }
    std::vector<std::string> args{"zorvik"};
    for (const auto &a : c.args) args.push_back(a == "@" ? path : a);
    // The pointers in argv lead into the strings of args, so args must be complete first: a later
    // push_back could move the strings and leave the pointers dangling.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    readParameters(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string heading = c.heading;
    // Only the first "@" is replaced; a heading without one is compared as it stands.
    if (auto at = heading.find('@'); at != std::string::npos) heading.replace(at, 1, path);
    EXPECT_EQ(out, args[1] + "\n" + heading + c.echo);
}

// Five different values, so a value stored in the wrong place shows; in kDefaults p1 and p3 are
// equal and could hide a swap.
const char *kFive = "\tp1: 0.010000\n\tp2: 0.020000\n\tp3: 0.030000\n\tDg: 0.040000\n\tDs: 0.500000\n";

// An argument counts as the option when its second character is p, so "xp" and "-parameters" work
// but "p" and "" do not. Numbers fill p1, p2, p3, Dg, Ds in order across spaces, tabs and newlines
// until one fails to read: "0.01 0.02 abc 0.04 0.5" sets p1 and p2 and leaves the other three at
// their defaults.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Parameters,
    testing::Values(
        ParamCase{"MeshAlone", {"mesh.ply"}, nullptr, "Using default parameters:\n", kDefaults},
        ParamCase{"MissingFile", {"mesh.ply", "-p", "/nonexistent/missing.txt"}, nullptr,
                  "Parameter file /nonexistent/missing.txt not found. Using default parameters:\n",
                  kDefaults},
        ParamCase{"FiveOnOneLine", {"mesh.ply", "-p", "@"}, "0.01 0.02 0.03 0.04 0.5",
                  "Taking parameters from @:\n", kFive},
        ParamCase{"OnePerLineWithTabs", {"mesh.ply", "-p", "@"}, "0.01\n0.02\t0.03\n\n0.04\n5e-1\nrest",
                  "Taking parameters from @:\n", kFive},
        ParamCase{"SecondCharacterP", {"mesh.ply", "xp", "@"}, "0.01 0.02 0.03 0.04 0.5",
                  "Taking parameters from @:\n", kFive},
        ParamCase{"LongOption", {"mesh.ply", "-parameters", "@"}, "0.01 0.02 0.03 0.04 0.5",
                  "Taking parameters from @:\n", kFive},
        ParamCase{"OtherOption", {"mesh.ply", "-q", "@"}, "0.01 0.02 0.03 0.04 0.5",
                  "Using default parameters:\n", kDefaults},
        ParamCase{"PathNotOption", {"mesh.ply", "@"}, "0.01 0.02 0.03 0.04 0.5",
                  "Using default parameters:\n", kDefaults},
        ParamCase{"ShortArgument", {"mesh.ply", "p", "@"}, "0.01 0.02 0.03 0.04 0.5",
                  "Using default parameters:\n", kDefaults},
        ParamCase{"EmptyArgument", {"mesh.ply", "", "@"}, "0.01 0.02 0.03 0.04 0.5",
                  "Using default parameters:\n", kDefaults},
        ParamCase{"OptionLast", {"mesh.ply", "-p"}, nullptr, "Using default parameters:\n",
                  kDefaults},
        ParamCase{"ThreeValues", {"mesh.ply", "-p", "@"}, "0.01 0.02 0.03",
                  "Taking parameters from @:\n",
                  "\tp1: 0.010000\n\tp2: 0.020000\n\tp3: 0.030000\n\tDg: 0.050000\n\tDs: 0.200000\n"},
        ParamCase{"TextStopsTheScan", {"mesh.ply", "-p", "@"}, "0.01 0.02 abc 0.04 0.5",
                  "Taking parameters from @:\n",
                  "\tp1: 0.010000\n\tp2: 0.020000\n\tp3: 0.040000\n\tDg: 0.050000\n\tDs: 0.200000\n"},
        ParamCase{"EmptyFile", {"mesh.ply", "-p", "@"}, "", "Taking parameters from @:\n",
                  kDefaults}),
    [](const testing::TestParamInfo<ParamCase> &c) { return std::string(c.param.name); });

// Compares exactly with float literals: the float nearest 0.04 is not equal to the double 0.04, a
// difference the echo "0.040000" would not show.
TEST(Parameters, DefaultsAreTheNearestFloats) {
    EXPECT_EQ(p1, 0.04f);
    EXPECT_EQ(p2, 0.06f);
    EXPECT_EQ(p3, 0.04f);
    EXPECT_EQ(Dg, 0.05f);
    EXPECT_EQ(Ds, 0.2f);
}

}  // namespace
