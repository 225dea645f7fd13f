// Off-screen pictures: an EGL context of Mesa's software renderer with a
// pbuffer as its draw buffer, the window's own frame drawn into it, the pixels
// read back and written with libpng.
#include "bridge/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glu.h>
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

#include "base/replace.h"
#include "mesh/store.h"
#include "surface/vec3.h"
#include "viewer/camera.h"
#include "viewer/viewer.h"

namespace {

// The viewer's view state, the mesh extent and the projection's record as
// they were when made, put back when it goes: a drawing of another surface
// through the window's camera leaves the window's state as it found it.
class KeptViewerState {
public:
    KeptViewerState()
        : look_{xangle, yangle, zangle, zoom, atX, atY}, maxv_(maxv), minv_(minv), view_(view),
          winx_(winx), winy_(winy) {
        std::memcpy(vp_, vp, sizeof vp);
    }
    ~KeptViewerState() {
        xangle = look_[0];
        yangle = look_[1];
        zangle = look_[2];
        zoom = look_[3];
        atX = look_[4];
        atY = look_[5];
        maxv = maxv_;
        minv = minv_;
        view = view_;
        winx = winx_;
        winy = winy_;
        std::memcpy(vp, vp_, sizeof vp);
    }
    KeptViewerState(const KeptViewerState &) = delete;
    KeptViewerState &operator=(const KeptViewerState &) = delete;

private:
    float look_[6];
    float maxv_, minv_, view_;
    int winx_, winy_;
    int vp_[4];
};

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

// Reads the w by h frame back, bottom row first, as RGB.
void readBack(int w, int h, std::vector<unsigned char> &rgb) {
    glFinish();
    rgb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// The window's frame at w by h, read back bottom row first as RGB; on
// `background` when given.
void drawAndRead(int w, int h, const float *background, std::vector<unsigned char> &rgb) {
    // What start-up and the window's first reshape set up, then one frame.
    initDrawState();
    if (background != nullptr) glClearColor(background[0], background[1], background[2], 1.0f);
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
    readBack(w, h, rgb);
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

using Point = Vec3;

// A camera of the fitted view: where the eye stands, where it looks, which
// way is up, and the depths between which the object lies.
struct FittedCamera {
    Point eye{}, centre{}, up{};
    double nearDepth = 0.1, farDepth = 10;
};

// The fitted camera of `view` (its up axis) for a w by h picture of the
// points that `each` hands to its argument, one call per point.
//
// In the camera's frame (right r, up u, towards the eye d) a point (x, y, z)
// shows inside the margin when |x - ex| <= tx (ez - z) and |y - ey| <= ty (ez
// - z), for the eye at (ex, ey, ez) and tx, ty the tangents of the half
// fields less the margin. The nearest eye that takes every point is then
// ez = max((A + B) / 2tx, (C + D) / 2ty) with ex = (A - B) / 2 and
// ey = (C - D) / 2, where A, B, C, D are the largest x + tx z, -x + tx z,
// y + ty z and -y + ty z over the points.
template <class Each>
FittedCamera fitCamera(const PictureView &view, int w, int h, Each each) {
    Point upAxis{0, 0, 0}, front{0, 0, 0};
    upAxis[static_cast<std::size_t>(view.upAxis)] = view.upSign;
    // Straight ahead: the direction towards the eye with the turn 0.
    if (view.upAxis == 2)
        front = {0, static_cast<double>(-view.upSign), 0};
    else if (view.upAxis == 1)
        front = {0, 0, static_cast<double>(view.upSign)};
    else
        front = {0, 0, 1};
    const Point right = cross(upAxis, front);
    const double pi = std::acos(-1.0);
    const double elevation = kAutoElevation * pi / 180, turn = kAutoTurn * pi / 180;
    Point d{}, r{}, u{};
    for (std::size_t k = 0; k < 3; ++k)
        d[k] = std::cos(elevation) * (std::cos(turn) * front[k] + std::sin(turn) * right[k]) +
               std::sin(elevation) * upAxis[k];
    r = cross(upAxis, d);
    r = divide(r, norm(r));
    u = cross(d, r);

    const double ty = std::tan(kAutoFieldOfView * pi / 360) * (1 - 2 * kAutoMargin);
    const double tx = std::tan(kAutoFieldOfView * pi / 360) * (static_cast<double>(w) / h) *
                      (1 - 2 * kAutoMargin);
    double A = -HUGE_VAL, B = -HUGE_VAL, C = -HUGE_VAL, D = -HUGE_VAL;
    double zlow = HUGE_VAL, zhigh = -HUGE_VAL, radius = 0;
    Point low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    each([&](const Point &p) {
        const double x = dot(p, r), y = dot(p, u), z = dot(p, d);
        A = std::max(A, x + tx * z);
        B = std::max(B, -x + tx * z);
        C = std::max(C, y + ty * z);
        D = std::max(D, -y + ty * z);
        zlow = std::min(zlow, z);
        zhigh = std::max(zhigh, z);
        for (std::size_t k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    });
    FittedCamera cam;
    for (std::size_t k = 0; k < 3; ++k) cam.up[k] = upAxis[k];
    if (!(zlow <= zhigh)) {
        // No point at all: only the background shows.
        for (std::size_t k = 0; k < 3; ++k) cam.eye[k] = d[k];
        return cam;
    }
    for (std::size_t k = 0; k < 3; ++k) radius = std::max(radius, (high[k] - low[k]) / 2);
    const double ex = (A - B) / 2, ey = (C - D) / 2;
    double ez = std::max((A + B) / (2 * tx), (C + D) / (2 * ty));
    if (!(radius > 0)) ez = zhigh + 1;  // a single point: any distance shows it
    for (std::size_t k = 0; k < 3; ++k) {
        cam.eye[k] = ex * r[k] + ey * u[k] + ez * d[k];
        cam.centre[k] = cam.eye[k] - d[k];
    }
    // The depths of the nearest and farthest points, widened a little; the
    // near plane stays off the eye, where the depth buffer would lose all
    // resolution.
    const double nearest = ez - zhigh, farthest = ez - zlow;
    cam.farDepth = farthest * 1.05 + 1e-6 * farthest + 1e-9;
    cam.nearDepth = std::max(nearest * 0.95, cam.farDepth * 1e-4);
    return cam;
}

// The drawing state and light of pictures in their own colours: the clear
// colour `background`, a light from the eye and an ambient light that sum to
// 1 (kTrueAmbient), nothing shining, both sides lit, each triangle's colour
// its material. Set with the model-view matrix at the identity, so that the
// light stays at the eye.
void trueColourLight(const float background[3]) {
    glClearColor(background[0], background[1], background[2], 1.0f);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    static const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static const GLfloat ambient[4] = {kTrueAmbient, kTrueAmbient, kTrueAmbient, 1.0f};
    static const GLfloat diffuse[4] = {1 - kTrueAmbient, 1 - kTrueAmbient, 1 - kTrueAmbient, 1.0f};
    static const GLfloat fromTheEye[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glLightfv(GL_LIGHT0, GL_POSITION, fromTheEye);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

// The projection and model-view matrices of the fitted camera for a w by h
// picture.
void fittedMatrices(const FittedCamera &cam, int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kAutoFieldOfView, static_cast<double>(w) / h, cam.nearDepth, cam.farDepth);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(cam.eye[0], cam.eye[1], cam.eye[2], cam.centre[0], cam.centre[1], cam.centre[2],
              cam.up[0], cam.up[1], cam.up[2]);
}

// The surface in its colours, with smooth normals.
void drawSurface(const Surface &s, const std::vector<std::array<float, 3>> &colour) {
    std::vector<std::array<double, 3>> normal(s.points.size(), {0, 0, 0});
    for (const auto &t : s.triangles) {
        const Vec3 x = triangleNormal(s.points[static_cast<std::size_t>(t[0])],
                                      s.points[static_cast<std::size_t>(t[1])],
                                      s.points[static_cast<std::size_t>(t[2])]);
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
}

// The store's cells, each in the grey of its level clamped to 0 to 1, with
// the vertex normals the window draws them with.
void drawCells() {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < nfaces; ++i) {
        const float a = activator[i];
        const float grey = a > 1.0f ? 1.0f : a > 0.0f ? a : 0.0f;  // NaN as 0
        glColor3f(grey, grey, grey);
        for (int k = 0; k < 3; ++k) {
            const int v = faces[i][k];
            glNormal3fv(normals[v]);
            glVertex3fv(vertices[v]);
        }
    }
    glEnd();
}

// Hands every point some triangle of `s` uses to `f` (a point used by no
// triangle does not count towards the view).
struct SurfacePoints {
    const Surface &s;
    template <class F>
    void operator()(F f) const {
        std::vector<bool> used(s.points.size(), false);
        for (const auto &t : s.triangles)
            for (int c : t) used[static_cast<std::size_t>(c)] = true;
        for (std::size_t i = 0; i < s.points.size(); ++i)
            if (used[i]) f(s.points[i]);
    }
};

// The same for the store's cells.
struct CellPoints {
    template <class F>
    void operator()(F f) const {
        std::vector<bool> used(static_cast<std::size_t>(nvertices > 0 ? nvertices : 0), false);
        for (int i = 0; i < nfaces; ++i)
            for (int k = 0; k < 3; ++k) used[static_cast<std::size_t>(faces[i][k])] = true;
        for (int v = 0; v < nvertices; ++v)
            if (used[static_cast<std::size_t>(v)])
                f(Point{vertices[v][0], vertices[v][1], vertices[v][2]});
    }
};

// Writes the read-back picture, or tells why it was not drawn or written.
bool finishPicture(const char *path, int w, int h, bool drawn, const std::vector<unsigned char> &rgb,
                   std::string &why) {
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

}  // namespace

namespace {

// Draws `draw` seen by the fitted camera `cam` in the true-colour light on
// `background`, in a private context, into `rgb`; false with `why` when no
// context opens.
template <typename Draw>
bool drawFitted(const FittedCamera &cam, int w, int h, const float background[3], const Draw &draw,
                std::vector<unsigned char> &rgb, std::string &why) {
    Context c;
    if (!openContext(c, w, h, why)) return false;
    trueColourLight(background);
    fittedMatrices(cam, w, h);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    readBack(w, h, rgb);
    return true;
}

}  // namespace

bool renderSurfacePNG(const char *path, int w, int h, const Surface &s,
                      const std::vector<std::array<float, 3>> &colour, const PictureView &seen,
                      const float background[3], std::string &why) {
    if (!pictureArguments(path, w, h, why)) return false;
    std::vector<unsigned char> rgb;
    bool drawn = false;
    if (seen.fitted) {
        drawn = drawFitted(fitCamera(seen, w, h, SurfacePoints{s}), w, h, background,
                           [&] { drawSurface(s, colour); }, rgb, why);
        return finishPicture(path, w, h, drawn, rgb, why);
    }
    // The window's camera, with the view state and the extent as the window
    // would have them for this surface; restored afterwards.
    const KeptViewerState kept;
    float hi = -100, lo = 100;
    for (const auto &p : s.points)
        for (double x : p) {
            hi = std::max(hi, static_cast<float>(x));
            lo = std::min(lo, static_cast<float>(x));
        }
    maxv = hi;
    minv = lo;
    view = maxv - minv;
    xangle = seen.look[0];
    yangle = seen.look[1];
    zangle = seen.look[2];
    zoom = seen.look[3];
    atX = seen.look[4];
    atY = seen.look[5];
    {
        Context c;
        drawn = openContext(c, w, h, why);
        if (drawn) {
            trueColourLight(background);
            reshape(w, h);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            viewerCamera();
            drawSurface(s, colour);
            readBack(w, h, rgb);
        }
    }
    return finishPicture(path, w, h, drawn, rgb, why);
}

bool renderFittedPNG(const char *path, int w, int h, const PictureView &seen,
                     const float background[3], std::string &why) {
    if (!pictureArguments(path, w, h, why)) return false;
    PictureView fitted = seen;
    fitted.fitted = true;
    std::vector<unsigned char> rgb;
    const bool drawn = drawFitted(fitCamera(fitted, w, h, CellPoints{}), w, h, background,
                                  [] { drawCells(); }, rgb, why);
    return finishPicture(path, w, h, drawn, rgb, why);
}

bool renderPNG(const char *path, int w, int h, std::string &why, const float *background) {
    if (!pictureArguments(path, w, h, why)) return false;
    std::vector<unsigned char> rgb;
    {
        Context c;
        if (!openContext(c, w, h, why)) {
            why = std::string("cannot draw ") + path + ": " + why;
            return false;
        }
        drawAndRead(w, h, background, rgb);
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
