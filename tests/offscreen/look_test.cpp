// How pictures are seen and lit: the forms of --view and --background, the
// fitted view (auto) of objects of any proportions in pictures of any aspect,
// the background, and the light that shows a surface facing the viewer in its
// own colour. Drawn in this process through the off-screen renderer, with no
// display.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/offscreen.h"
#include "proc.h"

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // top row first
    const unsigned char *at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    }
};

Image readPng(const std::string &path) {
    Image im;
    png_image p;
    std::memset(&p, 0, sizeof p);
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, path.c_str())) return im;
    p.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> buf(PNG_IMAGE_SIZE(p));
    if (!png_image_finish_read(&p, nullptr, buf.data(), 0, nullptr)) return im;
    im.w = static_cast<int>(p.width);
    im.h = static_cast<int>(p.height);
    im.rgb = std::move(buf);
    return im;
}

// A closed box from `low` to `high`, each face n by n squares cut in two,
// facing outward.
Surface box(std::array<double, 3> low, std::array<double, 3> high, int n = 4) {
    Surface s;
    auto face = [&](std::array<double, 3> o, std::array<double, 3> u, std::array<double, 3> v) {
        const int base = static_cast<int>(s.points.size());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                s.points.push_back({o[0] + (u[0] * i + v[0] * j) / n, o[1] + (u[1] * i + v[1] * j) / n,
                                    o[2] + (u[2] * i + v[2] * j) / n});
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                s.triangles.push_back({a, b, d});
                s.triangles.push_back({a, d, c});
            }
    };
    const double sx = high[0] - low[0], sy = high[1] - low[1], sz = high[2] - low[2];
    const auto &l = low;
    face({l[0], l[1], l[2]}, {0, sy, 0}, {sx, 0, 0});
    face({l[0], l[1], high[2]}, {sx, 0, 0}, {0, sy, 0});
    face({l[0], l[1], l[2]}, {sx, 0, 0}, {0, 0, sz});
    face({l[0], high[1], l[2]}, {0, 0, sz}, {sx, 0, 0});
    face({l[0], l[1], l[2]}, {0, 0, sz}, {0, sy, 0});
    face({high[0], l[1], l[2]}, {0, sy, 0}, {0, 0, sz});
    return s;
}

// A pyramid on a square base 2 wide, its tip `height` along +z.
Surface pyramid(double height) {
    Surface s;
    s.points = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, height}};
    s.triangles = {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    return s;
}

const float kGreen[3] = {0, 1, 0};

// Draws `s` all in one colour on a pure green background (which no grey or
// the test's colours can be) and reads the picture back.
Image draw(const Surface &s, int w, int h, const PictureView &view,
           std::array<float, 3> colour = {0.8f, 0.8f, 0.8f}, const float *background = kGreen) {
    const std::string path = testproc::tempDir() + "/p.png";
    std::string why;
    const std::vector<std::array<float, 3>> colours(s.triangles.size(), colour);
    EXPECT_TRUE(renderSurfacePNG(path.c_str(), w, h, s, colours, view, background, why)) << why;
    return readPng(path);
}

PictureView fitted(const char *text = "auto") {
    PictureView v;
    EXPECT_TRUE(parsePictureView(text, v)) << text;
    return v;
}

bool isBackground(const unsigned char *p) { return p[0] == 0 && p[1] == 255 && p[2] == 0; }

// The rows and columns the object covers.
struct Extent {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
Extent extent(const Image &im) {
    Extent e;
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            if (!isBackground(im.at(x, y))) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

// The object fits with a margin (no pixel of it within two pixels of an edge)
// and fills the picture along at least one side (most of it).
void expectFitted(const Image &im, const std::string &what) {
    ASSERT_GT(im.w, 0) << what;
    const Extent e = extent(im);
    ASSERT_GE(e.right, 0) << what << ": nothing drawn";
    EXPECT_GE(e.left, 2) << what;
    EXPECT_GE(e.top, 2) << what;
    EXPECT_LE(e.right, im.w - 3) << what;
    EXPECT_LE(e.bottom, im.h - 3) << what;
    const double fill = std::max(static_cast<double>(e.width()) / im.w,
                                 static_cast<double>(e.height()) / im.h);
    EXPECT_GT(fill, 0.85) << what << ": " << e.width() << "x" << e.height() << " of " << im.w
                          << "x" << im.h;
}

TEST(PictureLook, ViewForms) {
    PictureView v;
    ASSERT_TRUE(parsePictureView("auto", v));
    EXPECT_TRUE(v.fitted);
    EXPECT_EQ(v.upAxis, 2);
    EXPECT_EQ(v.upSign, 1);
    const struct {
        const char *text;
        int axis, sign;
    } axes[] = {{"auto:+x", 0, 1}, {"auto:-x", 0, -1}, {"auto:y", 1, 1},
                {"auto:-y", 1, -1}, {"auto:+z", 2, 1}, {"auto:-z", 2, -1}};
    for (const auto &a : axes) {
        ASSERT_TRUE(parsePictureView(a.text, v)) << a.text;
        EXPECT_TRUE(v.fitted);
        EXPECT_EQ(v.upAxis, a.axis) << a.text;
        EXPECT_EQ(v.upSign, a.sign) << a.text;
    }
    ASSERT_TRUE(parsePictureView("-40,10,0,1.2,0.1,0", v));
    EXPECT_FALSE(v.fitted);
    EXPECT_FLOAT_EQ(v.look[0], -40);
    EXPECT_FLOAT_EQ(v.look[3], 1.2f);
    EXPECT_FLOAT_EQ(v.look[4], 0.1f);
    for (const char *bad : {"", "Auto", "auto:", "auto:w", "auto:+", "auto:+zz", "auto:z,", "auto ",
                            "0,0,0,1.5,0", "0,0,0,1.5,0,0x", "0,0,0,inf,0,0"}) {
        PictureView kept;
        kept.look[0] = 7;
        EXPECT_FALSE(parsePictureView(bad, kept)) << bad;
        EXPECT_EQ(kept.look[0], 7) << bad;
    }
}

TEST(PictureLook, BackgroundForms) {
    float rgb[3] = {0, 0, 0};
    ASSERT_TRUE(parseBackground("#ff8000", rgb));
    EXPECT_FLOAT_EQ(rgb[0], 1);
    EXPECT_FLOAT_EQ(rgb[1], 128.0f / 255);
    EXPECT_FLOAT_EQ(rgb[2], 0);
    ASSERT_TRUE(parseBackground("#FFfFfF", rgb));
    EXPECT_FLOAT_EQ(rgb[2], 1);
    for (const char *bad : {"", "#fff", "ffffff", "#fffffff", "#gggggg", "white", "#ff 800"}) {
        float kept[3] = {0.5f, 0.5f, 0.5f};
        EXPECT_FALSE(parseBackground(bad, kept)) << bad;
        EXPECT_EQ(kept[0], 0.5f) << bad;
    }
}

// A tall thin object (six times as tall as wide), standing on z: the fitted
// view shows all of it, filling most of the picture's height, in square,
// wide and tall pictures alike; so does a wide flat one, and one far from the
// origin.
TEST(PictureLook, AutoFitsTheWholeObject) {
    const Surface tall = box({-0.5, -0.5, 0}, {0.5, 0.5, 6});
    for (const auto &[w, h] : {std::pair<int, int>{200, 200}, {320, 120}, {120, 320}}) {
        const Image im = draw(tall, w, h, fitted());
        expectFitted(im, "tall box " + std::to_string(w) + "x" + std::to_string(h));
        EXPECT_GT(extent(im).height(), 0.8 * h);
    }
    const Surface flat = box({-5, -3, 0}, {5, 3, 0.4});
    for (const auto &[w, h] : {std::pair<int, int>{200, 200}, {320, 120}, {120, 320}})
        expectFitted(draw(flat, w, h, fitted()), "flat box " + std::to_string(w) + "x" + std::to_string(h));
    // Far off the origin, as a part modelled on a printer bed.
    const Surface away = box({170, 170, 0}, {180, 180, 60});
    expectFitted(draw(away, 150, 150, fitted()), "a tall box away from the origin");
}

// The up axis points up: a pyramid with its tip along +z has its tip at the
// top of the picture under auto (+z), at the bottom under auto:-z; a box tall
// along x or y stands upright under auto:+x or auto:+y, and lies under auto.
TEST(PictureLook, TheUpAxisPointsUp) {
    auto tipRow = [](const Image &im) {
        // The middle column's first and last object rows: the tip is the end
        // that is narrow.
        const Extent e = extent(im);
        auto width = [&](int y) {
            int n = 0;
            for (int x = 0; x < im.w; ++x) n += isBackground(im.at(x, y)) ? 0 : 1;
            return n;
        };
        const int band = e.height() / 10;
        return width(e.top + band) < width(e.bottom - band) ? e.top : e.bottom;
    };
    const Surface p = pyramid(4);
    const Image up = draw(p, 160, 160, fitted("auto"));
    EXPECT_EQ(tipRow(up), extent(up).top);
    const Image down = draw(p, 160, 160, fitted("auto:-z"));
    EXPECT_EQ(tipRow(down), extent(down).bottom);

    for (const auto &[axis, text] : {std::pair<int, const char *>{0, "auto:+x"}, {1, "auto:+y"}}) {
        std::array<double, 3> low{-0.5, -0.5, -0.5}, high{0.5, 0.5, 0.5};
        high[static_cast<std::size_t>(axis)] = 6;
        const Surface tall = box(low, high);
        const Extent standing = extent(draw(tall, 200, 200, fitted(text)));
        EXPECT_GT(standing.height(), 2 * standing.width()) << text;
    }
    // Tall along x, seen with +z up: it lies.
    const Extent lying = extent(draw(box({-0.5, -0.5, -0.5}, {6, 0.5, 0.5}), 200, 200, fitted()));
    EXPECT_GT(lying.width(), 1.5 * lying.height());
}

// The background shows at the corners, in the colour asked; by default it is
// the window's dark blue.
TEST(PictureLook, Background) {
    const Surface b = box({-1, -1, -1}, {1, 1, 1});
    const float orange[3] = {1.0f, 128.0f / 255, 0.0f};
    const Image im = draw(b, 100, 80, fitted(), {0.5f, 0.5f, 0.5f}, orange);
    for (const auto &[x, y] : {std::pair<int, int>{0, 0}, {99, 0}, {0, 79}, {99, 79}}) {
        EXPECT_EQ(im.at(x, y)[0], 255);
        EXPECT_EQ(im.at(x, y)[1], 128);
        EXPECT_EQ(im.at(x, y)[2], 0);
    }
    const Image blue = draw(b, 100, 80, fitted(), {0.5f, 0.5f, 0.5f}, kWindowBackground);
    EXPECT_EQ(blue.at(0, 0)[0], 0);
    EXPECT_EQ(blue.at(0, 0)[1], 0);
    EXPECT_NEAR(blue.at(0, 0)[2], 127.5, 0.5);
}

// A surface facing the viewer shows its colour as chosen (within two levels),
// from the front and from the back alike, in the window's camera and in the
// fitted one; one that turns away is darker, never lighter.
TEST(PictureLook, AFacingSurfaceShowsItsColour) {
    const std::array<float, 3> colour{200 / 255.0f, 120 / 255.0f, 40 / 255.0f};
    auto near = [&](const unsigned char *p) {
        return std::abs(p[0] - 200) <= 2 && std::abs(p[1] - 120) <= 2 && std::abs(p[2] - 40) <= 2;
    };
    // A square in the plane z = 0, facing +z (where the window's eye is) or,
    // turned over, facing -z.
    Surface square;
    square.points = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    Surface back = square;
    for (auto &t : back.triangles) std::swap(t[1], t[2]);
    PictureView window;
    for (const Surface *s : {&square, &back}) {
        const Image im = draw(*s, 120, 120, window, colour);
        EXPECT_TRUE(near(im.at(60, 60))) << int(im.at(60, 60)[0]) << " " << int(im.at(60, 60)[1])
                                         << " " << int(im.at(60, 60)[2]);
    }
    // The same square turned to face the fitted view's eye: the direction 25
    // degrees above the horizon, turned 30 degrees from -y towards +x.
    const double pi = std::acos(-1.0), e = kAutoElevation * pi / 180, t = kAutoTurn * pi / 180;
    const std::array<double, 3> d{std::cos(e) * std::sin(t), -std::cos(e) * std::cos(t), std::sin(e)};
    // Two directions across d.
    const std::array<double, 3> r{std::cos(t), std::sin(t), 0};
    const std::array<double, 3> u{d[1] * r[2] - d[2] * r[1], d[2] * r[0] - d[0] * r[2],
                                  d[0] * r[1] - d[1] * r[0]};
    Surface facing;
    for (const auto &[a, b] : {std::pair<double, double>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        facing.points.push_back({a * r[0] + b * u[0], a * r[1] + b * u[1], a * r[2] + b * u[2]});
    facing.triangles = {{0, 1, 2}, {0, 2, 3}};
    const Image im = draw(facing, 120, 120, fitted(), colour);
    EXPECT_TRUE(near(im.at(60, 60))) << int(im.at(60, 60)[0]) << " " << int(im.at(60, 60)[1]) << " "
                                     << int(im.at(60, 60)[2]);
    // A box in the fitted view: no face is lighter than its colour, and the
    // face turned most towards the viewer is within a fifth of it.
    const Image lit = draw(box({-1, -1, -1}, {1, 1, 1}), 120, 120, fitted(), colour);
    int brightest = 0;
    for (int y = 0; y < lit.h; ++y)
        for (int x = 0; x < lit.w; ++x) {
            const unsigned char *p = lit.at(x, y);
            if (isBackground(p)) continue;
            EXPECT_LE(p[0], 202);
            brightest = std::max(brightest, static_cast<int>(p[0]));
        }
    EXPECT_GT(brightest, 160);
}

}  // namespace
