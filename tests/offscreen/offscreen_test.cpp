// The off-screen picture against the real zorvik window on a virtual X server,
// pixel for pixel; a picture with no X server at all; the one-line failures.
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "proc.h"

namespace {

const std::string kMesh = std::string(FIXTURES) + "torus.ply";

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // top row first
    const unsigned char *at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    }
};

// Decodes a PNG file to 8-bit RGB; an empty image when it is not one.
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

// Runs the driver with DISPLAY and the software switch removed from its
// environment, so it cannot reach any X server.
int draw(const std::vector<std::string> &args, std::string &out) {
    std::vector<std::string> argv{"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                  "-u", "LIBGL_ALWAYS_SOFTWARE", DRAW};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    return testproc::run(argv, "", out, err, "", 60);
}

std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Pixel differences of two images of the same size, with the first one found.
std::string differences(const Image &a, const Image &b) {
    if (a.w != b.w || a.h != b.h)
        return "sizes " + std::to_string(a.w) + "x" + std::to_string(a.h) + " and " +
               std::to_string(b.w) + "x" + std::to_string(b.h);
    int count = 0;
    std::string first;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0 && count++ == 0) {
                char line[128];
                std::snprintf(line, sizeof line, " first at (%d, %d): %d %d %d against %d %d %d", x,
                              y, a.at(x, y)[0], a.at(x, y)[1], a.at(x, y)[2], b.at(x, y)[0],
                              b.at(x, y)[1], b.at(x, y)[2]);
                first = line;
            }
    return count == 0 ? "" : std::to_string(count) + " pixels differ," + first;
}

// What the picture of the torus must show besides matching: the dark blue
// background, a good part covered by the object, the white initiator cell
// saturated and the black one black.
void expectScene(const Image &im, bool initiators) {
    int background = 0, white = 0, black = 0;
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) {
            const unsigned char *p = im.at(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] >= 127 && p[2] <= 128) ++background;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++black;
        }
    EXPECT_GT(background, im.w * im.h / 10);
    EXPECT_LT(background, im.w * im.h * 9 / 10);
    if (initiators) {
        EXPECT_GT(white, 0);
        EXPECT_GT(black, 0);
    }
}

// zorvik on its own virtual X server, driven through its window.
struct Window {
    testproc::XServer x;
    testproc::Proc p;
    std::string id;
    std::string dir = testproc::tempDir();

    std::string xdo(const std::string &args) {
        std::string out;
        EXPECT_EQ(testproc::xrun(x, "timeout 20 xdotool " + args, &out), 0) << args;
        return out;
    }
    // The cell a click picked, from "\tSetting cell %d as ... Choose <left>
    // more...\n".
    int pick(int px, int py, int button, int left) {
        xdo("mousemove --window " + id + " " + std::to_string(px) + " " + std::to_string(py) +
            " click " + std::to_string(button));
        const std::string tail = " stripe initiator cell. Choose " + std::to_string(left) + " more...\n";
        EXPECT_TRUE(testproc::waitFor(p, tail, 20));
        const size_t end = p.outText.find(tail);
        const size_t at = p.outText.rfind("\tSetting cell ", end);
        int cell = -1;
        if (end != std::string::npos && at != std::string::npos)
            std::sscanf(p.outText.c_str() + at, "\tSetting cell %d", &cell);
        return cell;
    }
    // The window as the X server shows it, once two reads in a row agree (the
    // idle turns redraw continually, so the last change shows within a turn).
    Image shot(int w, int h) {
        Image prev;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::string file = dir + "/shot.rgb";
            EXPECT_EQ(testproc::xrun(x, "import -window " + id + " -depth 8 rgb:" + file), 0);
            Image im;
            im.w = w;
            im.h = h;
            const std::string bytes = testproc::slurp(file);
            im.rgb.assign(bytes.begin(), bytes.end());
            if (im.rgb == prev.rgb && im.rgb.size() == static_cast<std::size_t>(w) * h * 3)
                return im;
            prev = im;
        }
        ADD_FAILURE() << "the window did not settle";
        return prev;
    }
};

Image picture(const std::string &dir, const std::string &size, const std::vector<std::string> &more) {
    const std::string png = dir + "/picture.png";
    std::remove(png.c_str());
    std::vector<std::string> args{kMesh, png, size};
    args.insert(args.end(), more.begin(), more.end());
    std::string out;
    EXPECT_EQ(draw(args, out), 0) << out;
    return readPng(png);
}

// Selection mode before any step with a white and a black cell picked; then
// the view turned, zoomed and aimed with the keys; then the window resized.
// Each time the off-screen picture of the same state equals the window.
TEST(OffscreenPicture, EqualsTheWindowPixelForPixel) {
    Window win;
    win.x = testproc::startX();
    ASSERT_FALSE(win.x.display.empty()) << "no virtual X server";
    win.p = testproc::start({ZORVIK, kMesh}, win.dir,
                            {"DISPLAY=" + win.x.display, "LIBGL_ALWAYS_SOFTWARE=1"});
    ASSERT_TRUE(testproc::waitFor(win.p, "[0 = random stripes] ", 30)) << win.p.outText;
    testproc::send(win.p, "2\n");
    ASSERT_TRUE(testproc::waitFor(win.p, "right-click to set black]\n", 20));
    win.id = win.xdo("search --sync --onlyvisible --name '^Quillmere$'");
    win.id = win.id.substr(0, win.id.find('\n'));
    ASSERT_FALSE(win.id.empty());

    // Right and left of centre lie on the ring of the torus seen along its axis.
    const int white = win.pick(207, 125, 1, 1);
    const int black = win.pick(43, 125, 3, 0);
    ASSERT_GE(white, 0) << win.p.outText;
    ASSERT_GE(black, 0) << win.p.outText;
    const std::vector<std::string> cells{std::to_string(white) + ":white",
                                         std::to_string(black) + ":black"};

    const Image first = win.shot(250, 250);
    const Image firstPicture = picture(win.dir, "250x250", cells);
    EXPECT_EQ(differences(firstPicture, first), "");
    expectScene(firstPicture, true);

    // Turned about all three axes, zoomed in and aimed: x 20, y -10, z 10
    // degrees, zoom 1.3, aim one step left and two down.
    const std::vector<std::string> xkeys{"s", "s", "a", "z", "plus", "Left", "Down", "Down"};
    for (const auto &k : xkeys) ASSERT_EQ(testproc::xkey(win.x, k), 0) << k;
    std::vector<std::string> turned = cells;
    turned.insert(turned.begin(), {"--keys", "ssaz+LDD"});
    const Image second = win.shot(250, 250);
    const Image secondPicture = picture(win.dir, "250x250", turned);
    EXPECT_EQ(differences(secondPicture, second), "");
    EXPECT_NE(differences(secondPicture, firstPicture), "");
    expectScene(secondPicture, false);

    // A window of another shape: the projection's aspect follows it.
    win.xdo("windowsize " + win.id + " 320 200");
    const Image third = win.shot(320, 200);
    const Image thirdPicture = picture(win.dir, "320x200", turned);
    EXPECT_EQ(differences(thirdPicture, third), "");

    testproc::xkey(win.x, "q");
    EXPECT_EQ(testproc::finish(win.p, 20), 0);
    testproc::stopX(win.x);
}

// No X server, no display variable: the picture is drawn all the same, at the
// size asked, and replaces an existing file whole.
TEST(OffscreenPicture, NeedsNoDisplay) {
    const std::string dir = testproc::tempDir();
    const std::string png = dir + "/torus.png";
    { std::FILE *f = std::fopen(png.c_str(), "w"); std::fputs("old", f); std::fclose(f); }
    std::string out;
    ASSERT_EQ(draw({kMesh, png, "160x90", "10:white", "300:black"}, out), 0) << out;
    const Image im = readPng(png);
    ASSERT_EQ(im.w, 160);
    ASSERT_EQ(im.h, 90);
    expectScene(im, false);
    EXPECT_EQ(entries(dir), (std::set<std::string>{".", "..", "torus.png"}));
    struct stat st;
    ASSERT_EQ(stat(png.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~static_cast<unsigned>(umask(022)));
}

// A mesh without cells: the picture is the clear colour alone, dark blue.
TEST(OffscreenPicture, NoCellsShowOnlyTheBackground) {
    const std::string dir = testproc::tempDir();
    const std::string mesh = dir + "/points.ply";
    std::FILE *f = std::fopen(mesh.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
               "property float z\nelement face 0\nproperty list uchar int vertex_indices\n"
               "end_header\n0 0 0\n1 0 0\n0 1 0\n",
               f);
    std::fclose(f);
    std::string out;
    ASSERT_EQ(draw({mesh, dir + "/empty.png", "40x30"}, out), 0) << out;
    const Image im = readPng(dir + "/empty.png");
    ASSERT_EQ(im.w, 40);
    ASSERT_EQ(im.h, 30);
    const unsigned char *first = im.at(0, 0);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 0);
    EXPECT_TRUE(first[2] == 127 || first[2] == 128) << int(first[2]);
    for (std::size_t i = 0; i < im.rgb.size(); i += 3)
        ASSERT_EQ(std::memcmp(&im.rgb[i], first, 3), 0) << "pixel " << i / 3;
}

// Every failure: one line that names the file and what is wrong, status 1,
// and nothing left behind or replaced.
TEST(OffscreenPicture, FailuresSayWhyAndLeaveNoFile) {
    const std::string dir = testproc::tempDir();
    mkdir((dir + "/taken.png").c_str(), 0755);
    struct Case {
        std::string path, size, line;
    };
    const std::vector<Case> cases{
        {dir + "/missing/p.png", "250x250",
         "cannot write " + dir + "/missing/p.png: No such file or directory\n"},
        {dir + "/taken.png", "250x250",
         "cannot write " + dir + "/taken.png: Is a directory\n"},
        {dir + "/p.png", "0x250",
         "cannot draw " + dir + "/p.png: size 0x250 is not from 1x1 to 8192x8192 pixels\n"},
        {dir + "/p.png", "250x-3",
         "cannot draw " + dir + "/p.png: size 250x-3 is not from 1x1 to 8192x8192 pixels\n"},
        {dir + "/p.png", "9000x10",
         "cannot draw " + dir + "/p.png: size 9000x10 is not from 1x1 to 8192x8192 pixels\n"},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(draw({kMesh, c.path, c.size}, out), 1) << c.path;
        const size_t at = out.rfind("cannot ");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.substr(at), c.line);
        EXPECT_EQ(entries(dir), (std::set<std::string>{".", "..", "taken.png"})) << c.path;
    }
    EXPECT_EQ(entries(dir + "/taken.png"), (std::set<std::string>{".", ".."}));
}

// A write that fails part-way (the file size limit of the process stops the
// image after its first bytes) leaves the old picture whole and no new file.
TEST(OffscreenPicture, AWriteThatFailsKeepsTheOldPicture) {
    const std::string dir = testproc::tempDir();
    const std::string png = dir + "/torus.png";
    std::string out;
    ASSERT_EQ(draw({kMesh, png, "100x100"}, out), 0) << out;
    const std::string old = testproc::slurp(png);
    ASSERT_GT(old.size(), 1024u);

    // Ignoring the size-limit signal makes the write fail with EFBIG instead.
    std::string err;
    const int status = testproc::run(
        {"/bin/sh", "-c",
         "trap '' XFSZ; ulimit -f 1; exec /usr/bin/env -u DISPLAY \"$0\" \"$@\"", DRAW, kMesh,
         png, "250x250", "10:white"},
        "", out, err, "", 60);
    EXPECT_EQ(status, 1) << out << err;
    ASSERT_NE(out.rfind("cannot "), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.rfind("cannot ")), "cannot write " + png + ": File too large\n");
    EXPECT_EQ(testproc::slurp(png), old);
    EXPECT_EQ(entries(dir), (std::set<std::string>{".", "..", "torus.png"}));
}

}  // namespace
