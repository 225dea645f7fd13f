// The real program driven as a user would: a window on the virtual X server,
// clicks and keys through xdotool, answers typed on standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <thread>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "proc.h"

namespace {

const std::string kMesh = std::string(FIXTURES) + "torus.ply";
constexpr int kCells = 576;

std::string startText(const std::string &path, int vertices = 288, int cells = kCells) {
    return path +
           "\nUsing default parameters:\n"
           "\tp1: 0.040000\n\tp2: 0.060000\n\tp3: 0.040000\n\tDg: 0.050000\n\tDs: 0.200000\n"
           "This PLY file defines normals to vertices. Good work.\n"
           "The PLY file contains neighbour data. Hoorah!\n"
           "Vertices: " + std::to_string(vertices) + "\nFaces: " + std::to_string(cells) + "\n"
           "Done mallocating memory.\n"
           "Initialisation done.\n"
           "Controls:\n\tRotate on X axis: 'a' and 'd'\n\tRotate on Y axis: 's' and 'w'\n"
           "\tRotate on Z axis: 'z' and 'c'\n\tZoom in and out: '+', '-'\n"
           "\tMove object: Left, Right, Up and Down arrows\n\tReset view: 'r'\n"
           "\tExport concentration levels: 'e'\n\tSelect stripe initiator cells: Mouse\n"
           "\tPause/resume simulation: 'p'\n\tQuit: 'q'\n"
           "\nHow many stripe initiator cells? [0-10] [0 = random stripes] ";
}

const std::string kPrompt = "[0 = random stripes] ";
const std::string kClosing = "Stripe initiators set. Press the spacebar to begin R-D simulation...\n";
const std::string kMiss = "\tNo cell found there. Try again (maybe zoom in first).\n";
const std::string kExportPrompt = "Enter filename for pattern export:\n\t";

// The cell of "\tSetting cell %d as <colour> stripe initiator cell. Choose
// <left> more...\n" when `line` is exactly that (plus `tail`), else -1.
int settingCell(const std::string &line, const std::string &colour, int left,
                const std::string &tail = "") {
    int cell = -1;
    if (std::sscanf(line.c_str(), "\tSetting cell %d", &cell) != 1) return -1;
    const std::string expected = "\tSetting cell " + std::to_string(cell) + " as " + colour +
                                 " stripe initiator cell. Choose " + std::to_string(left) +
                                 " more...\n" + tail;
    return line == expected ? cell : -1;
}

// Runs xdotool with the given arguments; returns its standard output.
std::string xdo(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out, err;
    const int rc = testproc::run(argv, "", out, err, "", 20);
    EXPECT_EQ(rc, 0) << "xdotool failed: " << err;
    return out;
}

std::string findWindow() {
    std::string id = xdo({"search", "--sync", "--onlyvisible", "--name", "^Quillmere$"});
    id = id.substr(0, id.find('\n'));
    EXPECT_FALSE(id.empty());
    return id;
}

void click(const std::string &w, int x, int y, int button) {
    xdo({"mousemove", "--window", w, std::to_string(x), std::to_string(y), "click",
         std::to_string(button)});
}

void key(const std::string &k) { xdo({"key", k}); }

// Waits for `text` to be all that was printed since `mark`.
void expectNext(testproc::Proc &p, size_t &mark, const std::string &text) {
    const std::string whole = p.outText.substr(0, mark) + text;
    EXPECT_TRUE(testproc::waitFor(p, whole, 20)) << "waiting for: " << text;
    EXPECT_EQ(p.outText.substr(mark), text);
    mark = p.outText.size();
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// 'e', a file name on the console, the file written.
std::vector<std::string> exportTo(testproc::Proc &p, size_t &mark, const std::string &dir) {
    key("e");
    expectNext(p, mark, kExportPrompt);
    testproc::send(p, "pattern.txt\n");
    expectNext(p, mark, "Exporting concentration levels to pattern.txt... Done\n");
    const auto l = lines(testproc::slurp(dir + "/pattern.txt"));
    EXPECT_EQ(l.size(), kCells + 1u);
    if (!l.empty()) {
        EXPECT_EQ(l[0], kMesh);
    }
    return l;
}

void quit(testproc::Proc &p, size_t &mark) {
    key("q");
    EXPECT_EQ(testproc::finish(p, 20), 0);
    EXPECT_EQ(p.outText.substr(mark), "Freeing memory\nAll done.\n");
}

// Centre-right and centre-left of the window fall on the ring of the torus
// (seen along its axis); the centre is the hole.
constexpr int kRight = 207, kLeft = 43, kMid = 125;

TEST(EndToEnd, SelectionModeWithAWhiteAndABlackCell) {
    const std::string dir = testproc::tempDir();
    auto p = testproc::start({ZORVIK, kMesh}, dir);
    ASSERT_TRUE(testproc::waitFor(p, kPrompt, 30)) << p.outText;
    size_t mark = 0;
    expectNext(p, mark, startText(kMesh));
    testproc::send(p, "2\n");
    expectNext(p, mark,
               "\nSelect 2 stripe initator cells using the mouse pointer...\n"
               "\t[left-click to set white; right-click to set black]\n");
    const std::string w = findWindow();

    key("space");  // nothing before the cells are chosen
    click(w, kRight, kMid, 1);
    ASSERT_TRUE(testproc::waitFor(p, "more...\n", 20));
    const std::string first = p.outText.substr(mark);
    const int whiteCell = settingCell(first, "white", 1);
    ASSERT_GE(whiteCell, 0) << first;
    mark = p.outText.size();

    click(w, kMid, kMid, 1);
    expectNext(p, mark, kMiss);

    click(w, kLeft, kMid, 3);
    ASSERT_TRUE(testproc::waitFor(p, kClosing, 20));
    const std::string second = p.outText.substr(mark);
    const int blackCell = settingCell(second, "black", 0, kClosing);
    ASSERT_GE(blackCell, 0) << second;
    EXPECT_NE(whiteCell, blackCell);
    mark = p.outText.size();

    key("space");
    expectNext(p, mark, "R-D simulation running...\n");
    const auto levels = exportTo(p, mark, dir);
    ASSERT_EQ(levels.size(), kCells + 1u);
    EXPECT_EQ(levels[1 + whiteCell], "255.000000");
    EXPECT_EQ(levels[1 + blackCell], "0.000000");
    key("p");
    expectNext(p, mark, "R-D simulation paused. Press 'p' to resume.\n");
    quit(p, mark);
}

// The window as the X server shows it, as 8-bit RGB.
std::vector<unsigned char> screenshot(const std::string &w, const std::string &dir) {
    std::string out, err;
    const std::string file = dir + "/shot.rgb";
    EXPECT_EQ(testproc::run({"/usr/bin/import", "-window", w, "-depth", "8", "rgb:" + file}, "", out, err, "", 30), 0)
        << err;
    const std::string bytes = testproc::slurp(file);
    return {bytes.begin(), bytes.end()};
}

// The spread of the exported levels (the lowest to the highest).
double levelSpread(const std::vector<std::string> &levels) {
    std::vector<double> v;
    for (size_t i = 1; i < levels.size(); ++i) v.push_back(std::stod(levels[i]));
    if (v.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

// What the screen shows of the object: pixels that are not the background,
// and its darkest and lightest grey. Every object pixel is grey.
struct OnScreen {
    int object = 0, darkest = 255, lightest = 0;
    bool grey = true;
};

OnScreen onScreen(const std::vector<unsigned char> &px) {
    OnScreen o;
    for (size_t i = 0; i + 2 < px.size(); i += 3) {
        const bool background = px[i] == 0 && px[i + 1] == 0 && px[i + 2] >= 127 && px[i + 2] <= 128;
        if (background) continue;
        ++o.object;
        o.grey = o.grey && px[i] == px[i + 1] && px[i] == px[i + 2];
        o.darkest = std::min<int>(o.darkest, px[i]);
        o.lightest = std::max<int>(o.lightest, px[i]);
    }
    return o;
}

TEST(EndToEnd, RandomModeRunsAtOnceAndShowsThePattern) {
    const std::string dir = testproc::tempDir();
    auto p = testproc::start({ZORVIK, kMesh}, dir);
    ASSERT_TRUE(testproc::waitFor(p, kPrompt, 30)) << p.outText;
    size_t mark = 0;
    expectNext(p, mark, startText(kMesh));
    testproc::send(p, "0\n");
    expectNext(p, mark, "\nRandom stripes will be generated.\nR-D simulation running...\n");
    const std::string w = findWindow();

    click(w, kRight, kMid, 1);  // ignored while running: no pick, no message
    // The levels start uniform at 0.75; as the stripes grow from the random
    // factor they spread out. Export until they do (a busy machine steps
    // slowly), then until the screen shows them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    std::vector<std::string> levels = exportTo(p, mark, dir);
    while (levelSpread(levels) <= 0.5 && std::chrono::steady_clock::now() < deadline)
        levels = exportTo(p, mark, dir);
    std::vector<unsigned char> px = screenshot(w, dir);
    while (onScreen(px).lightest - onScreen(px).darkest <= 150 &&
           std::chrono::steady_clock::now() < deadline)
        px = screenshot(w, dir);
    key("p");
    expectNext(p, mark, "R-D simulation paused. Press 'p' to resume.\n");
    key("space");
    expectNext(p, mark, "R-D simulation running...\n");
    quit(p, mark);

    ASSERT_EQ(levels.size(), kCells + 1u);
    EXPECT_GT(levelSpread(levels), 0.5);

    // On screen: the object covers a good part of the window, in grey levels
    // from dark to light.
    ASSERT_EQ(px.size(), 250u * 250u * 3u);
    const OnScreen o = onScreen(px);
    EXPECT_TRUE(o.grey);
    EXPECT_GT(o.object, 250 * 250 / 5);
    EXPECT_GT(o.lightest - o.darkest, 150);
}

// A mesh that zorvik-prep --direction made: read as it is, with the usual
// transcript of a file that carries neighbours, weights and normals (the
// activator weights say nothing), nothing written beside it, and stripes
// grown from it in the window.
TEST(EndToEnd, DirectedMeshOpensAsItIs) {
    const std::string dir = testproc::tempDir();
    {
        std::ofstream obj(dir + "/cyl.obj");
        const int n = 32;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            obj << "v " << std::cos(a) << " " << std::sin(a) << " -1.5\nv " << std::cos(a) << " "
                << std::sin(a) << " 1.5\n";
        }
        for (int i = 0; i < n; ++i) {
            const int a = 2 * i + 1, b = 2 * ((i + 1) % n) + 1;
            obj << "f " << a << " " << b << " " << b + 1 << " " << a + 1 << "\n";
        }
        obj << "f";
        for (int i = n - 1; i >= 0; --i) obj << " " << 2 * i + 1;
        obj << "\nf";
        for (int i = 0; i < n; ++i) obj << " " << 2 * i + 2;
        obj << "\n";
    }
    std::string out, err;
    ASSERT_EQ(testproc::run({ZORVIK_PREP, dir + "/cyl.obj", "--cells", "2500", "--direction",
                             "around:0,0,1", "-o", dir + "/cyl.ply"},
                            "", out, err, "", 120),
              0)
        << out << err;
    int vertices = 0, cells = 0;
    const std::string text = testproc::slurp(dir + "/cyl.ply");
    std::sscanf(text.c_str() + text.find("element vertex"), "element vertex %d", &vertices);
    std::sscanf(text.c_str() + text.find("element face"), "element face %d", &cells);
    ASSERT_GT(cells, 0);

    const std::string mesh = dir + "/cyl.ply";
    auto p = testproc::start({ZORVIK, mesh}, dir);
    ASSERT_TRUE(testproc::waitFor(p, kPrompt, 30)) << p.outText;
    size_t mark = 0;
    expectNext(p, mark, startText(mesh, vertices, cells));
    testproc::send(p, "0\n");
    expectNext(p, mark, "\nRandom stripes will be generated.\nR-D simulation running...\n");
    click(findWindow(), kMid, kMid, 1);  // the keys go to the window
    // Exports until the stripes have grown (levels from about 0 to 1).
    double spread = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (spread < 0.8 && std::chrono::steady_clock::now() < deadline) {
        key("e");
        expectNext(p, mark, kExportPrompt);
        testproc::send(p, "pattern.txt\n");
        expectNext(p, mark, "Exporting concentration levels to pattern.txt... Done\n");
        const auto l = lines(testproc::slurp(dir + "/pattern.txt"));
        ASSERT_EQ(l.size(), static_cast<std::size_t>(cells) + 1);
        EXPECT_EQ(l[0], mesh);
        std::vector<double> v;
        for (size_t i = 1; i < l.size(); ++i) v.push_back(std::stod(l[i]));
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        spread = *hi - *lo;
    }
    EXPECT_GE(spread, 0.8);
    quit(p, mark);
    for (const char *name : {"cyl_nbs.ply", "cyl.obj", "cyl.ply"})
        EXPECT_EQ(testproc::slurp(dir + "/" + name).empty(), std::string(name) == "cyl_nbs.ply")
            << name;
}

}  // namespace
