/*
 * Turns the model's default parameters into text and lets a file's numbers overwrite a caller's
 * own, both in the order p1 p2 p3 Dg Ds.
 */
#include "rd/paramfile.h"

#include <cstdio>

std::string defaultParametersText(const char *separator) {
    std::string text;
    for (int k = 0; k < 5; ++k) {
        char number[32];
        // Six significant digits hide the float's rounding: 0.04f prints as 0.04.
        std::snprintf(number, sizeof number, "%g", static_cast<double>(kDefaultParameters[k]));
        text += (k > 0 ? separator : "") + std::string(number);
    }
    return text;
}

bool readParameterFile(const char *path, float values[5]) {
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr) return false;
    // A failed conversion leaves its value and every later one as they were.
    if (std::fscanf(f, "%f\n%f\n%f\n%f\n%f", &values[0], &values[1], &values[2], &values[3],
                    &values[4]) < 0) {
    }
    std::fclose(f);
    return true;
}
