// Off-screen pictures: the scene the window shows, drawn without any window or
// X server and saved as a PNG image.
#ifndef ZORVIK_BRIDGE_OFFSCREEN_H
#define ZORVIK_BRIDGE_OFFSCREEN_H

// The largest width or height a picture may have, in pixels. The renderer may
// allow less (renderPNG says so when it does).
constexpr int kMaxPictureSide = 8192;

#include <array>
#include <string>
#include <vector>

#include "surface/surface.h"

// ---- How a picture is seen and lit ----

// The view of a picture, as --view takes it: the window's camera at six
// numbers (xangle, yangle, zangle, zoom, atX, atY: the rotations, zoom and aim
// the window's keys set), or `auto`: fitted to the object, seen from a side.
//
// The fitted view looks at the object from 25 degrees above its horizon,
// turned 30 degrees about its up axis from straight ahead (so that the front
// and one side show), with the up axis pointing up in the picture. Straight
// ahead is from -y with +z up (a print's front, as slicers show it), from +z
// with +y up, from -z with -y up, from +y with -z up, and from +z with +x or
// -x up. The camera (a 30-degree vertical field) stands where every point of
// the object projects inside the picture with a margin of 4% of the width
// and height on each side, as near as that allows: the tightest fit of the
// projected points themselves, whatever the object's proportions and the
// picture's aspect.
struct PictureView {
    bool fitted = false;  // auto
    int upAxis = 2;       // 0 x, 1 y, 2 z: the axis that points up (auto)
    int upSign = 1;       // +1 or -1: its direction
    float look[6] = {0, 0, 0, 1.5f, 0, 0};  // the six numbers, when not fitted
};

// The fitted view's angles and lens, in degrees, and its margin as a share of
// the picture's width and height on each side.
constexpr double kAutoElevation = 25, kAutoTurn = 30, kAutoFieldOfView = 30, kAutoMargin = 0.04;

// What --view takes, for the refusal lines: "auto, auto:<axis> (+x, -x, +y,
// -y, +z or -z) or six numbers <xangle>,<yangle>,<zangle>,<zoom>,<atX>,<atY>".
extern const char *const kViewForms;

// Reads a --view value: "auto" (up +z), "auto:<axis>" with <axis> one of +x,
// -x, +y, -y, +z, -z (x, y and z alone as +), or six finite decimal numbers
// separated by commas. Returns false, leaving `v` as it was, when it is none
// of these.
bool parsePictureView(const char *text, PictureView &v);

// The window's clear colour, dark blue: the background of every picture
// unless --background says otherwise.
constexpr float kWindowBackground[3] = {0.0f, 0.0f, 0.5f};

// Reads a --background value "#rrggbb" (hex digits of either case) into red,
// green and blue from 0 to 1. Returns false, leaving `rgb` as it was, when it
// is not of that form.
bool parseBackground(const char *text, float rgb[3]);

// The light of pictures in their own colours (zorvik-shape's pictures and
// every fitted view): a light from the eye and an ambient light that sum to 1
// where a surface faces the viewer, so that it shows exactly its colour;
// shading only darkens what turns away, down to kTrueAmbient of its colour at
// the outline. Both sides of a surface are lit alike (the inside of an open
// object shows), and nothing shines.
constexpr float kTrueAmbient = 0.35f;

// Draws the cells of the store in their `activator` grey levels with the
// current view state (angles, zoom, aim) into a w by h picture and writes it
// to `path` as an 8-bit RGB PNG, top row first.
//
// The frame is the window's own: the drawing state, the lighting set-up from
// `view`, the projection of a w by h window, then drawFrame, so the picture
// equals what a w by h window shows in the same state. Rendering runs in a
// private OpenGL context of Mesa's software renderer (llvmpipe) reached
// through EGL without a display connection, so no X server is needed; the
// window, when there is one, shows the same renderer under Xvfb or with
// LIBGL_ALWAYS_SOFTWARE set.
//
// The view state is left as it was (the projection's record in winx, winy and
// vp included), and no GL context is current afterwards.
//
// `background`, when given, is the clear colour (red, green, blue from 0 to 1)
// instead of the window's; nothing else changes.
//
// The image is written through the replace-whole routine (base/replace.h):
// an existing file is replaced whole or left as it was. Returns true when the
// picture is written. Otherwise returns false with `why` set to one sentence,
// no line end, that the caller prints: "cannot draw F: <reason>" (a size out
// of range, no off-screen renderer) or "cannot write F: <the system's
// reason>"; nothing is printed here.
bool renderPNG(const char *path, int w, int h, std::string &why,
               const float *background = nullptr);

// Draws the cells of the store as renderPNG does, but seen from `view` fitted
// to the cells' corners (view.fitted; the six numbers are not used) and in
// the light of pictures in their own colours: each cell in the grey of its
// `activator` level clamped to 0 to 1 (the grey the window's material gives
// it), on `background`. The view state is not used or changed. The picture
// is written, and a failure told in `why`, as by renderPNG.
bool renderFittedPNG(const char *path, int w, int h, const PictureView &view,
                     const float background[3], std::string &why);

// Whether the off-screen renderer draws a w by h picture, asked before any
// work so that a run does not end with a picture it cannot draw. Returns an
// empty string when it does; else the reason, with `tooLarge` set when the
// size is beyond the renderer ("size 5000x100 is more than the renderer draws
// (at most 4096x4096 pixels)") and clear when no renderer starts. Starts and
// stops the renderer; draws nothing.
std::string pictureSizeFault(int w, int h, bool &tooLarge);

// Draws the surface `s` instead of the store's cells, each triangle in its
// colour (`colour`, one RGB triple from 0 to 1 per triangle), smooth-shaded:
// every point's normal is the area-weighted mean of its triangles' normals,
// whatever their colours, so the light runs on across a colour border. The
// light is that of pictures in their own colours (kTrueAmbient), the
// background `background`. The camera is `view`: fitted to the surface's
// points, or the window's (its perspective, and the eye at zoom times the
// surface's extent as the reader measures it) at the six numbers. The view
// state, the extent and the projection's record are left as they were. The
// picture is written, and a failure told in `why`, as by renderPNG.
bool renderSurfacePNG(const char *path, int w, int h, const Surface &s,
                      const std::vector<std::array<float, 3>> &colour, const PictureView &view,
                      const float background[3], std::string &why);

#endif
