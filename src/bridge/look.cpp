// The forms of --view and --background, shared by zorvik-batch, zorvik-sweep
// (through zorvik-batch's parser) and zorvik-shape.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bridge/offscreen.h"

// Parses the view and background texts into numbers for the picture code. Both parsers return
// false on a malformed text and leave the caller's values untouched, since results are gathered in
// locals and copied at the end.
const char *const kViewForms =
    "auto, auto:<axis> (+x, -x, +y, -y, +z or -z) or six numbers "
    "<xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>";

namespace {

// Six finite decimal numbers separated by commas, nothing else.
bool sixNumbers(const char *text, float *values) {
    const char *c = text;
    float v[6];
    for (int k = 0; k < 6; ++k) {
        char *end = nullptr;
        v[k] = std::strtof(c, &end);
        if (end == c || !std::isfinite(v[k])) return false;
        c = end;
        if (k < 5) {
            if (*c != ',') return false;
            ++c;
        }
    }
    if (*c != '\0') return false;
    std::memcpy(values, v, sizeof v);
    return true;
}

}  // namespace

bool parsePictureView(const char *text, PictureView &v) {
    if (std::strcmp(text, "auto") == 0) {
        v = PictureView();
        v.fitted = true;
        return true;
    }
    if (std::strncmp(text, "auto:", 5) == 0) {
        const char *axis = text + 5;
        int sign = 1;
        // The sign may be left out: "auto:z" is read as "auto:+z". The axis must then be the last
        // character.
        if (*axis == '+' || *axis == '-') sign = *axis++ == '-' ? -1 : 1;
        if ((*axis != 'x' && *axis != 'y' && *axis != 'z') || axis[1] != '\0') return false;
        v = PictureView();
        v.fitted = true;
        // Gives 0 for x, 1 for y and 2 for z, the index of the coordinate.
        v.upAxis = *axis - 'x';
        v.upSign = sign;
        return true;
    }
    float look[6];
    if (!sixNumbers(text, look)) return false;
    // Resetting first clears `fitted` and the up axis of an earlier view.
    v = PictureView();
    std::memcpy(v.look, look, sizeof look);
    return true;
}

bool parseBackground(const char *text, float rgb[3]) {
    if (std::strlen(text) != 7 || text[0] != '#') return false;
    float c[3];
    for (int k = 0; k < 3; ++k) {
        int value = 0;
        for (int d = 0; d < 2; ++d) {
            // Channel k has its two digits at 1 + 2k and 2 + 2k: in "#ff8000" green reads "80", so
            // 8 * 16 + 0 = 128, stored as 128 / 255, about 0.502.
            const char h = text[1 + 2 * k + d];
            const int x = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (x < 0) return false;
            value = value * 16 + x;
        }
        c[k] = static_cast<float>(value) / 255.0f;
    }
    std::memcpy(rgb, c, sizeof c);
    return true;
}
