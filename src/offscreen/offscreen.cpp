// Off-screen pictures: an EGL context of Mesa's software renderer with a
// pbuffer as its draw buffer, the window's own frame drawn into it, the pixels
// read back and written with libpng.
#include "offscreen/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/replace.h"
#include "mesh/store.h"
#include "viewer/camera.h"
#include "viewer/viewer.h"

namespace {

// One off-screen context with its draw surface, released by the destructor.
struct Context {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext ctx = EGL_NO_CONTEXT;

    Context() = default;
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    ~Context() {
        if (dpy == EGL_NO_DISPLAY) return;
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (ctx != EGL_NO_CONTEXT) eglDestroyContext(dpy, ctx);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(dpy, surface);
        eglTerminate(dpy);
        eglReleaseThread();
    }
};

bool hasWord(const char *list, const char *word) {
    if (list == nullptr) return false;
    const std::size_t n = std::strlen(word);
    for (const char *p = list; (p = std::strstr(p, word)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// The display of Mesa's software device, which renders with llvmpipe whatever
// graphics hardware the machine has and needs no display connection. Without
// device enumeration, Mesa's surfaceless platform serves instead.
EGLDisplay softwareDisplay() {
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (hasWord(client, "EGL_EXT_device_enumeration")) {
        auto queryDevices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        auto deviceString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
            eglGetProcAddress("eglQueryDeviceStringEXT"));
        EGLDeviceEXT devices[32];
        EGLint count = 0;
        if (queryDevices != nullptr && deviceString != nullptr &&
            queryDevices(32, devices, &count) == EGL_TRUE) {
            for (EGLint i = 0; i < count; ++i)
                if (hasWord(deviceString(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software"))
                    return eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        }
    }
    if (hasWord(client, "EGL_MESA_platform_surfaceless"))
        return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return EGL_NO_DISPLAY;
}

// The configuration nearest the window's: exactly 8 bits of red, green and
// blue (EGL would rank a deeper colour buffer first, and its rounding differs
// from the window's by one grey level here and there), no alpha, a depth
// buffer of 32 bits as the window gets under Xvfb or else 24, no stencil, no
// multisampling. Null when there is none with 8-bit colour and depth.
EGLConfig windowLikeConfig(EGLDisplay dpy) {
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                           EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLConfig configs[256];
    EGLint n = 0;
    if (eglChooseConfig(dpy, want, configs, 256, &n) != EGL_TRUE) return nullptr;
    EGLConfig best = nullptr;
    int bestScore = -1;
    for (EGLint i = 0; i < n; ++i) {
        EGLint r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, samples = 0;
        eglGetConfigAttrib(dpy, configs[i], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(dpy, configs[i], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(dpy, configs[i], EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(dpy, configs[i], EGL_ALPHA_SIZE, &a);
        eglGetConfigAttrib(dpy, configs[i], EGL_DEPTH_SIZE, &depth);
        eglGetConfigAttrib(dpy, configs[i], EGL_STENCIL_SIZE, &stencil);
        eglGetConfigAttrib(dpy, configs[i], EGL_SAMPLES, &samples);
        if (r != 8 || g != 8 || b != 8 || samples > 1) continue;
        const int score = (depth == 32 ? 4 : depth == 24 ? 2 : 0) + (a == 0 ? 8 : 0) +
                          (stencil == 0 ? 1 : 0);
        if (score > bestScore) {
            best = configs[i];
            bestScore = score;
        }
    }
    return best;
}

bool pictureArguments(const char *path, int w, int h, std::string &why) {
    if (path == nullptr || path[0] == '\0') {
        why = "cannot write a picture: no file name given";
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
        why = std::string("cannot draw ") + path + ": size " + std::to_string(w) + "x" +
              std::to_string(h) + " is not from 1x1 to " + std::to_string(kMaxPictureSide) + "x" +
              std::to_string(kMaxPictureSide) + " pixels";
        return false;
    }
    return true;
}

// Starts the renderer in `c`, chooses the window-like configuration and reads
// its largest off-screen buffer. On failure returns false with `why` set.
bool rendererLimits(Context &c, EGLConfig &config, EGLint &maxw, EGLint &maxh, std::string &why) {
    char code[64];
    auto eglFault = [&](const char *what) {
        std::snprintf(code, sizeof code, " (EGL error 0x%04x)", static_cast<unsigned>(eglGetError()));
        why = std::string(what) + code;
        return false;
    };
    c.dpy = softwareDisplay();
    if (c.dpy == EGL_NO_DISPLAY) return eglFault("no EGL software renderer");
    if (eglInitialize(c.dpy, nullptr, nullptr) != EGL_TRUE) {
        eglFault("the EGL software renderer does not start");
        c.dpy = EGL_NO_DISPLAY;
        return false;
    }
    config = windowLikeConfig(c.dpy);
    if (config == nullptr) {
        why = "no off-screen OpenGL configuration with 8-bit RGB and a depth buffer";
        return false;
    }
    eglGetConfigAttrib(c.dpy, config, EGL_MAX_PBUFFER_WIDTH, &maxw);
    eglGetConfigAttrib(c.dpy, config, EGL_MAX_PBUFFER_HEIGHT, &maxh);
    return true;
}

// Makes a w by h context current in the window-like configuration, with a
// compatibility profile for the fixed-function drawing. On failure returns
// false with `why` set.
bool openContext(Context &c, int w, int h, std::string &why) {
    char code[64];
    auto eglFault = [&](const char *what) {
        std::snprintf(code, sizeof code, " (EGL error 0x%04x)", static_cast<unsigned>(eglGetError()));
        why = std::string(what) + code;
        return false;
    };
    EGLConfig config = nullptr;
    EGLint maxw = 0, maxh = 0;
    if (!rendererLimits(c, config, maxw, maxh, why)) return false;
    if (w > maxw || h > maxh) {
        why = "the renderer draws at most " + std::to_string(maxw) + "x" + std::to_string(maxh) +
              " pixels";
        return false;
    }
    const EGLint size[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    c.surface = eglCreatePbufferSurface(c.dpy, config, size);
    if (c.surface == EGL_NO_SURFACE) return eglFault("no off-screen buffer of that size");
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return eglFault("no desktop OpenGL");
    const EGLint profile[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    c.ctx = eglCreateContext(c.dpy, config, EGL_NO_CONTEXT, profile);
    if (c.ctx == EGL_NO_CONTEXT) return eglFault("no OpenGL compatibility context");
    if (eglMakeCurrent(c.dpy, c.surface, c.surface, c.ctx) != EGL_TRUE)
        return eglFault("the off-screen context cannot be made current");
    return true;
}

// The window's frame at w by h, read back bottom row first as RGB.
void drawAndRead(int w, int h, std::vector<unsigned char> &rgb) {
    // What start-up and the window's first reshape set up, then one frame.
    initDrawState();
    initLighting();
    const int keepx = winx, keepy = winy;
    int keepvp[4];
    std::memcpy(keepvp, vp, sizeof vp);
    reshape(w, h);
    drawFrame();
    glFinish();
    winx = keepx;
    winy = keepy;
    std::memcpy(vp, keepvp, sizeof vp);

    rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// Writes the bottom-up RGB rows to `path`, replaced whole or not at all.
// Returns false with `why` set.
bool writeImage(const char *path, int w, int h, const std::vector<unsigned char> &rgb,
                std::string &why) {
    return replaceWholeStream(
        path,
        [&](std::FILE *f, std::string &reason) {
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            image.width = static_cast<png_uint_32>(w);
            image.height = static_cast<png_uint_32>(h);
            image.format = PNG_FORMAT_RGB;
            // A negative row stride: the buffer holds the bottom row first, as GL
            // reads it back.
            errno = 0;
            const bool ok = png_image_write_to_stdio(&image, f, 0, rgb.data(), -3 * w, nullptr) != 0;
            if (!ok) reason = ferror(f) && errno != 0 ? std::strerror(errno) : image.message;
            png_image_free(&image);
            return ok;
        },
        why);
}

}  // namespace

namespace {

// The surface's frame at w by h, read back as drawAndRead does.
void drawSurfaceAndRead(int w, int h, const Surface &s, const std::vector<std::array<float, 3>> &colour,
                        std::vector<unsigned char> &rgb) {
    initDrawState();
    initLighting();
    reshape(w, h);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewerCamera();
    // The colours, not the window's grey material, set ambient and diffuse;
    // a dim highlight keeps dark regions dark.
    static const GLfloat specular[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    std::vector<std::array<double, 3>> normal(s.points.size(), {0, 0, 0});
    for (const auto &t : s.triangles) {
        const auto &p = s.points[static_cast<std::size_t>(t[0])];
        const auto &q = s.points[static_cast<std::size_t>(t[1])];
        const auto &r = s.points[static_cast<std::size_t>(t[2])];
        const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const double v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (int c : t)
            for (int k = 0; k < 3; ++k) normal[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] += x[k];
    }
    glBegin(GL_TRIANGLES);
    for (std::size_t i = 0; i < s.triangles.size(); ++i) {
        glColor3fv(colour[i].data());
        for (int c : s.triangles[i]) {
            glNormal3dv(normal[static_cast<std::size_t>(c)].data());
            glVertex3dv(s.points[static_cast<std::size_t>(c)].data());
        }
    }
    glEnd();
    glFinish();
    rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}


}  // namespace

bool renderSurfacePNG(const char *path, int w, int h, const Surface &s,
                      const std::vector<std::array<float, 3>> &colour, const float look[6],
                      std::string &why) {
    if (!pictureArguments(path, w, h, why)) return false;
    // The view state and the extent as the window would have them for this
    // surface; restored afterwards.
    const float keep[6] = {xangle, yangle, zangle, zoom, atX, atY};
    const float keepMax = maxv, keepMin = minv, keepView = view;
    const int keepx = winx, keepy = winy;
    int keepvp[4];
    std::memcpy(keepvp, vp, sizeof vp);
    float hi = -100, lo = 100;
    for (const auto &p : s.points)
        for (double x : p) {
            hi = std::max(hi, static_cast<float>(x));
            lo = std::min(lo, static_cast<float>(x));
        }
    maxv = hi;
    minv = lo;
    view = maxv - minv;
    xangle = look[0];
    yangle = look[1];
    zangle = look[2];
    zoom = look[3];
    atX = look[4];
    atY = look[5];
    std::vector<unsigned char> rgb;
    bool drawn = false;
    {
        Context c;
        drawn = openContext(c, w, h, why);
        if (drawn) drawSurfaceAndRead(w, h, s, colour, rgb);
    }
    xangle = keep[0];
    yangle = keep[1];
    zangle = keep[2];
    zoom = keep[3];
    atX = keep[4];
    atY = keep[5];
    maxv = keepMax;
    minv = keepMin;
    view = keepView;
    winx = keepx;
    winy = keepy;
    std::memcpy(vp, keepvp, sizeof vp);
    if (!drawn) {
        why = std::string("cannot draw ") + path + ": " + why;
        return false;
    }
    if (!writeImage(path, w, h, rgb, why)) {
        why = std::string("cannot write ") + path + ": " + why;
        return false;
    }
    return true;
}

bool renderPNG(const char *path, int w, int h, std::string &why) {
    if (!pictureArguments(path, w, h, why)) return false;
    std::vector<unsigned char> rgb;
    {
        Context c;
        if (!openContext(c, w, h, why)) {
            why = std::string("cannot draw ") + path + ": " + why;
            return false;
        }
        drawAndRead(w, h, rgb);
    }
    if (!writeImage(path, w, h, rgb, why)) {
        why = std::string("cannot write ") + path + ": " + why;
        return false;
    }
    return true;
}

std::string pictureSizeFault(int w, int h, bool &tooLarge) {
    tooLarge = false;
    if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
        tooLarge = true;
        return "size " + std::to_string(w) + "x" + std::to_string(h) + " is not from 1x1 to " +
               std::to_string(kMaxPictureSide) + "x" + std::to_string(kMaxPictureSide) + " pixels";
    }
    Context c;
    std::string why;
    EGLConfig config = nullptr;
    EGLint maxw = 0, maxh = 0;
    if (!rendererLimits(c, config, maxw, maxh, why)) return why;
    if (w > maxw || h > maxh) {
        tooLarge = true;
        return "size " + std::to_string(w) + "x" + std::to_string(h) + " is more than the renderer draws (at most " +
               std::to_string(maxw) + "x" + std::to_string(maxh) + " pixels)";
    }
    return std::string();
}
