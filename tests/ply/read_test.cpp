// Reading: the callback stream, skipping, registration results and the header
// and body forms the reader accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ply_test_util.h"

using plytest::Event;
using plytest::ReadResult;

namespace {

// PLY_FIXTURES must be defined by the build as a string literal naming the fixture directory; the
// tests append "/" and a file name to it.
const std::string kFixtures = PLY_FIXTURES;

// The records of tests/ply/fixtures/tet_*.ply (see make_fixtures.py there).
struct Vert { float x, y, z; int red, temp; };
struct Extra { std::vector<float> weights; int k; double d; std::vector<double> ids; };
// Coordinates are stored as float so that the expected event is the float widened to double: the
// second y is (double)0.1f, not the double 0.1. The temp values include -32768 and 32767, the two
// ends of the signed 16-bit range.
const Vert kVerts[] = {{0.5f, -1.25f, 3.0f, 0, -32768}, {1.0f, 0.1f, -0.001f, 255, 32767},
                       {-2.5f, 1234.5f, 7.0f, 10, 0}, {0.0f, 0.0f, 1.0f, 13, -1}};
const int kFaces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
// The first record has no weights and the second no ids, so an empty list occurs both before and
// after the scalars. 4294967295 is the largest unsigned 32-bit value, which a double holds
// exactly.
const Extra kExtras[] = {{{}, -128, 0.25, {4294967295.0}},
                         {{1.5f, -2.0f}, 127, -1e300, {}},
                         {{0.1f, 3.0f, 65536.0f}, 0, 1234.5, {0, 7}}};

// A list yields one event for its length, marked by index -1 and carrying the length as its value,
// then one event per entry. The weights {1.5, -2} give (2, -1, 2), (2, 0, 1.5), (2, 1, -2) as
// length, index and value; an empty list gives the length event alone.
void addList(std::vector<Event> &out, const char *el, const char *pr, long i,
             const std::vector<double> &values) {
    long n = (long)values.size();
    out.push_back({el, pr, i, n, -1, (double)n});
    for (long j = 0; j < n; j++) out.push_back({el, pr, i, n, j, values[j]});
}

// Builds the reference stream in file order: element by element, record by record, properties as
// declared. A scalar counts as length 1 at index 0. That makes 20 vertex events, 4 * (1 + 3) = 16
// for the faces and 5 + 6 + 9 = 20 for the extras, 56 in all.
std::vector<Event> tetStream() {
    std::vector<Event> s;
    for (long i = 0; i < 4; i++) {
        const Vert &v = kVerts[i];
        s.push_back({"vertex", "x", i, 1, 0, (double)v.x});
        s.push_back({"vertex", "y", i, 1, 0, (double)v.y});
        s.push_back({"vertex", "z", i, 1, 0, (double)v.z});
        s.push_back({"vertex", "red", i, 1, 0, (double)v.red});
        s.push_back({"vertex", "temp", i, 1, 0, (double)v.temp});
    }
    for (long i = 0; i < 4; i++)
        addList(s, "face", "vertex_indices", i,
                {(double)kFaces[i][0], (double)kFaces[i][1], (double)kFaces[i][2]});
    for (long i = 0; i < 3; i++) {
        const Extra &e = kExtras[i];
        addList(s, "extra", "weights", i, std::vector<double>(e.weights.begin(), e.weights.end()));
        s.push_back({"extra", "k", i, 1, 0, (double)e.k});
        s.push_back({"extra", "d", i, 1, 0, e.d});
        addList(s, "extra", "ids", i, e.ids);
    }
    return s;
}

const char *const kTetFiles[] = {"tet_ascii.ply", "tet_le.ply", "tet_be.ply"};

// Events are compared exactly, without a tolerance, so parsing ascii text must end in the same
// float or double that the binary files store.
TEST(PlyRead, SameCallbackStreamInEveryStorageFormat) {
    const std::vector<Event> expected = tetStream();
    for (const char *file : kTetFiles) {
        SCOPED_TRACE(file);
        ReadResult r;
        plytest::readAll(kFixtures + "/" + file, r);
        ASSERT_TRUE(r.header && r.body) << r.errors.all();
        EXPECT_TRUE(r.errors.lines.empty()) << r.errors.all();
        EXPECT_EQ(r.rec.events, expected);
    }
}

TEST(PlyRead, UnregisteredPropertiesAreSkippedExactly) {
    // Every subset leaves the registered values exactly where the full stream has
    // them: lists and scalars before, between and after are consumed unseen.
    const std::vector<std::vector<std::string>> subsets = {
        {"face.vertex_indices"},
        {"vertex.temp", "extra.k"},
        {"extra.ids"},
        {"vertex.x", "extra.d"},
    };
    const std::vector<Event> full = tetStream();
    for (const char *file : kTetFiles) {
        for (const auto &wanted : subsets) {
            SCOPED_TRACE(std::string(file) + " " + wanted[0]);
            // Filtering the full stream, instead of listing events by hand, keeps the original
            // record numbers, list lengths and order, so a skip that consumes one value too many
            // or too few shows up as a mismatch.
            std::vector<Event> expected;
            for (const Event &e : full)
                for (const std::string &w : wanted)
                    if (w == e.element + "." + e.property) expected.push_back(e);
            ReadResult r;
            plytest::readAll(kFixtures + "/" + file, r, wanted);
            ASSERT_TRUE(r.header && r.body) << r.errors.all();
            EXPECT_EQ(r.rec.events, expected);
        }
    }
}

// Starts at -1, which differs from both values registered below (0 and 42), so a callback that
// never ran cannot pass for one that did.
int idataSeen = -1;
void *pdataSeen = nullptr;
// Stores what the latest call received, overwriting earlier calls. It returns 1 because a zero
// return ends the read with an error.
int userDataCb(p_ply_argument arg) {
    long idata;
    ply_get_argument_user_data(arg, &pdataSeen, &idata);
    idataSeen = (int)idata;
    return 1;
}

// A result of 0 is ambiguous: it stands for an unknown element or property, but also for a known
// property whose element has no records, such as empty.l. Names are case-sensitive, so "Vertex" is
// not found.
TEST(PlyRead, SetReadCbReturnsTheRecordCountOfExistingProperties) {
    std::string dir = testproc::tempDir();
    std::string path = plytest::writeBytes(dir, "m.ply",
                                           "ply\nformat ascii 1.0\n"
                                           "element vertex 2\nproperty float x\n"
                                           "element empty 0\nproperty list uchar int l\n"
                                           "end_header\n1\n2\n");
    p_ply ply = ply_open(path.c_str(), nullptr, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    // Registration looks names up among the declared elements, so the header has to be read first
    // and the body only after the callbacks are set.
    ASSERT_EQ(ply_read_header(ply), 1);
    struct Case { const char *element, *property; long expected; };
    const Case cases[] = {{"vertex", "x", 2}, {"vertex", "y", 0}, {"face", "x", 0},
                          {"empty", "l", 0}, {"Vertex", "x", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(ply_set_read_cb(ply, c.element, c.property, userDataCb, nullptr, 0), c.expected)
            << c.element << "." << c.property;
    int marker;
    // Registers vertex.x a second time. The later call replaces the user data set in the loop,
    // which is why the read must deliver &marker and 42. Only the address of marker matters; its
    // value is never read.
    EXPECT_EQ(ply_set_read_cb(ply, "vertex", "x", userDataCb, &marker, 42), 2);
    ASSERT_EQ(ply_read(ply), 1);
    EXPECT_EQ(idataSeen, 42);
    EXPECT_EQ(pdataSeen, &marker);
    EXPECT_EQ(ply_close(ply), 1);
}

// The stop falls inside the first vertex: the three events kept are its x, y and z. The header
// result stays good while the body fails, and the stop is reported exactly once.
TEST(PlyRead, CallbackReturningZeroStopsTheRead) {
    ReadResult r;
    r.rec.stopAfter = 3;
    plytest::readAll(kFixtures + "/tet_le.ply", r);
    ASSERT_TRUE(r.header);
    EXPECT_FALSE(r.body);
    EXPECT_EQ(r.rec.events.size(), 3u);
    ASSERT_EQ(r.errors.lines.size(), 1u);
    EXPECT_NE(r.errors.lines[0].find("stopped"), std::string::npos) << r.errors.lines[0];
}

// Header and body forms that must be accepted, with the values they carry
// (every property registered, values in stream order, list lengths included).
struct Accepted {
    const char *label;
    // Binary cases with zero bytes need the std::string constructor that takes a length, or the
    // literal would end at the first zero. The big-endian case passes 14, from 2 + 4 + 8 bytes.
    std::string bytes;
    std::vector<double> values;
};

TEST(PlyRead, AcceptsEveryHeaderAndBodyForm) {
    // Left without a line end so that each case can add its own. The body bytes 10 and 13 look
    // like line ends themselves, so the reader must consume exactly one line end after end_header:
    // "\n\x0d\x0a" has to give 13 and 10, not lose the 13.
    const std::string binHead = "ply\nformat binary_little_endian 1.0\nelement v 2\n"
                                "property uchar a\nend_header";
    // Values run record by record. In the first case "5 2 1 -2" is a = 5 and a list of two
    // entries, and "6 0" is a = 6 and an empty list. In the big-endian case ff fe is -2, 80 00 00
    // 01 is 2147483649 and 3f f8 with six zero bytes is 1.5.
    const std::vector<Accepted> cases = {
        {"CR LF header, comments and obj_info anywhere, a bare comment, no final line end",
         "ply\r\ncomment before the format\r\nformat ascii 1.0\r\ncomment\r\nelement v 2\r\n"
         "obj_info by hand\r\nproperty uchar a\r\ncomment\tbetween\r\nproperty list uchar int l\r\n"
         "end_header\r\n5 2 1 -2\n6 0",
         {5, 2, 1, -2, 6, 0}},
        {"binary body starting with a line feed", binHead + "\n\x0a\x0d", {10, 13}},
        {"binary body starting with a carriage return", binHead + "\n\x0d\x0a", {13, 10}},
        {"CR LF end_header then a line feed byte", binHead + "\r\n\x0a\x0d", {10, 13}},
        {"big-endian int16, uint32 and double",
         std::string("ply\nformat binary_big_endian 1.0\nelement v 1\nproperty int16 a\n"
                     "property uint32 b\nproperty double c\nend_header\n") +
             std::string("\xff\xfe\x80\x00\x00\x01\x3f\xf8\x00\x00\x00\x00\x00\x00", 14),
         {-2, 2147483649.0, 1.5}},
        {"ascii blanks of every kind, plus signs, exponents and a record over two lines",
         "ply\nformat ascii 1.0\nelement v 2\nproperty int a\nproperty float b\n"
         "property double c\nend_header\n\t+7 \v-2.5e1\f1E-320 \r\n-0\n\n 1e2 +.5  \n\n",
         {7, -25, 1e-320, 0, 100, 0.5}},
        {"an element of two billion records without properties costs nothing",
         "ply\nformat ascii 1.0\nelement nothing 2000000000\nelement v 1\n"
         "property char a\nend_header\n-3\n",
         {-3}},
        {"empty body after end_header at the end of the file",
         "ply\nformat binary_big_endian 1.0\nelement v 0\nproperty float a\nend_header", {}},
    };
    std::string dir = testproc::tempDir();
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].label);
        ReadResult r;
        plytest::readAll(plytest::writeBytes(dir, std::string("c") + std::to_string(i) + ".ply", cases[i].bytes),
                         r);
        ASSERT_TRUE(r.header && r.body) << r.errors.all();
        std::vector<double> values;
        for (const Event &e : r.rec.events) values.push_back(e.value);
        EXPECT_EQ(values, cases[i].values);
    }
}

TEST(PlyRead, BodyLinesOfAnyLength) {
    // One record line of 300000 list entries, far longer than the read block.
    const long n = 300000;
    std::string body = std::to_string(n);
    // Entries take one to three digits plus a blank, 3890 bytes per thousand, so the line is over
    // 1.1 million bytes long.
    for (long i = 0; i < n; i++) body.append(" ").append(std::to_string(i % 1000));
    std::string head = "ply\nformat ascii 1.0\nelement f 1\nproperty list uint int l\nend_header\n";
    std::string path = plytest::writeBytes(testproc::tempDir(), "long.ply", head + body + "\n");
    ReadResult r;
    plytest::readAll(path, r);
    ASSERT_TRUE(r.header && r.body) << r.errors.all();
    // One event for the length comes first, hence n + 1 events, and entry i sits at index i + 1 in
    // the loop below.
    ASSERT_EQ((long)r.rec.events.size(), n + 1);
    for (long i = 0; i < n; i++) ASSERT_EQ(r.rec.events[i + 1].value, i % 1000) << i;
}

}  // namespace
