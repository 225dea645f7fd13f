// zorvik-prep's preparation of one input, as its command line sets it, and
// the report it prints.
#ifndef ZORVIK_APPS_PREP_PREPARE_H
#define ZORVIK_APPS_PREP_PREPARE_H

#include <string>

#include "bridge/directed.h"
#include "prep/direction.h"
#include "prep/remesh.h"

// Larger results are refused: beyond this the stripe programs take minutes a
// step on this kind of machine, and a mistyped length must not exhaust memory.
constexpr double kMostCells = 20e6;

// What the command line asks for.
struct Settings {
    std::string input, output, paramFile;
    std::string direction;               // --direction as written
    DirectionChoice choice;              // ... as read
    double anisotropy = kDefaultAnisotropy;
    double cells = 0, edge = 0, stripeWidth = 0;
    double creaseAngle = RemeshOptions{}.creaseAngle;
    double minShare = 0;
    int iterations = RemeshOptions{}.iterations;
    int threads = 0;  // --threads of the calibration's growth; 0: auto
    bool noRemesh = false, keepPosition = false;
};

// Prints "zorvik-prep: <why>" and returns the exit status 1.
int refuse(const std::string &why);

// Imports, repairs, remeshes, centres and writes the input as `set` asks,
// then prints the report. Returns the exit status: 0, or 1 after one line
// saying why the input cannot be prepared or the output cannot be written.
int prepare(const Settings &set);

#endif
