// Screen read-back for the viewer tests, kept apart from the test sources
// because the X headers define names (None, Bool) that clash with GoogleTest.
#include <GL/glx.h>
#include <X11/Xutil.h>

#include <vector>

#include "viewer/viewer.h"

namespace glwin {

std::vector<unsigned char> screenPixels() {
    glFinish();
    Display *dpy = glXGetCurrentDisplay();
    const Window w = glXGetCurrentDrawable();
    XSync(dpy, False);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    XImage *im = XGetImage(dpy, DefaultRootWindow(dpy), rx, ry, static_cast<unsigned>(winx),
                           static_cast<unsigned>(winy), AllPlanes, ZPixmap);
    std::vector<unsigned char> px(static_cast<size_t>(winx) * winy * 3);
    for (int y = 0; y < winy; ++y)
        for (int x = 0; x < winx; ++x) {
            const unsigned long p = XGetPixel(im, x, y);
            unsigned char *o = &px[(static_cast<size_t>(y) * winx + x) * 3];
            o[0] = static_cast<unsigned char>((p & im->red_mask) >> 16);
            o[1] = static_cast<unsigned char>((p & im->green_mask) >> 8);
            o[2] = static_cast<unsigned char>(p & im->blue_mask);
        }
    XDestroyImage(im);
    return px;
}

}  // namespace glwin
