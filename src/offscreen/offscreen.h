// Off-screen pictures: the scene the window shows, drawn without any window or
// X server and saved as a PNG image.
#ifndef ZORVIK_OFFSCREEN_H
#define ZORVIK_OFFSCREEN_H

// The largest width or height a picture may have, in pixels. The renderer may
// allow less (renderPNG says so when it does).
constexpr int kMaxPictureSide = 8192;

#include <array>
#include <string>
#include <vector>

#include "surface/surface.h"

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
// The image is written through the replace-whole routine (fileio/replace.h):
// an existing file is replaced whole or left as it was. Returns true when the
// picture is written. Otherwise returns false with `why` set to one sentence,
// no line end, that the caller prints: "cannot draw F: <reason>" (a size out
// of range, no off-screen renderer) or "cannot write F: <the system's
// reason>"; nothing is printed here.
bool renderPNG(const char *path, int w, int h, std::string &why);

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
// scene is the window's (clear colour, light, camera, perspective) for a mesh
// of the surface's extent, as the reader measures it, seen from `look`
// (xangle, yangle, zangle, zoom, atX, atY as zorvik-batch --view takes
// them). The view state, the extent and the projection's record are left as
// they were. The picture is written, and a failure told in `why`, as by
// renderPNG.
bool renderSurfacePNG(const char *path, int w, int h, const Surface &s,
                      const std::vector<std::array<float, 3>> &colour, const float look[6],
                      std::string &why);

#endif
