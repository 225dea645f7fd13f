// Malformed files: each one is refused, at the header or in the body, with one
// message that names the file and the place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ply_test_util.h"

namespace {

// The call that must refuse the file. HEADER means ply_read_header fails; BODY means it succeeds
// and ply_read fails, so a fault caught too early or too late also fails the test.
enum Stage { HEADER, BODY };

// One row of the table. Both expected texts are looked up as substrings of the single message, so
// a row pins the place and the fault without fixing the whole wording.
struct Malformed {
    const char *label;
    // A std::string, so it can carry NUL bytes. A literal with a NUL inside needs the constructor
    // that takes a length, because plain conversion stops at the first NUL.
    std::string bytes;
    Stage stage;
    // An empty string is found in any message, so the empty-file row checks no place.
    std::string where;  // "line N" or "byte offset N"
    std::string what;   // a part of the message that names the fault
};

const std::string A = "ply\nformat ascii 1.0\n";
const std::string LE = "ply\nformat binary_little_endian 1.0\n";
const std::string BE = "ply\nformat binary_big_endian 1.0\n";

// Place of byte k of the body, counted from the start of the file. For leInts the header is 74
// bytes, so k = 4 gives "byte offset 78".
std::string at(const std::string &header, size_t k) {
    return std::string("byte offset ") + std::to_string(header.size() + k);
}

// Builds the table. An expected line or offset follows from the bytes of its row, so any edit to a
// row's header means counting again. Explicit lengths count every byte of the literal: the 42 of
// the NUL header row covers 12 for the element line, 19 for the property line with its NUL, and 11
// for end_header.
std::vector<Malformed> cases() {
    // Two records of 4 bytes each. The row supplies 6 bytes, so record 0 is whole and the error
    // belongs to the start of record 1, body byte 4, not to where the data runs out.
    const std::string leInts = LE + "element v 2\nproperty int a\nend_header\n";
    // The length byte 0xff announces 255 ints, 1020 bytes, while 4 bytes follow. The place
    // expected is the length byte itself, body byte 0.
    const std::string leList = LE + "element f 1\nproperty list uchar int l\nend_header\n";
    // With the signed type int8 the length byte 0xfe is -2; read as unsigned it would be 254 and
    // miss the negative-length check.
    const std::string beList8 = BE + "element f 1\nproperty list int8 float l\nend_header\n";
    // The count is below 2147483648, so the header must be accepted. The eight bytes given hold
    // two floats, and the third record fails at body byte 8.
    const std::string hugeCount = LE + "element v 2000000000\nproperty float x\nend_header\n";
    return {
        // header
        {"empty file", "", HEADER, "", "empty file"},
        {"misspelt magic", "plx\nformat ascii 1.0\nend_header\n", HEADER, "line 1", "not a PLY"},
        {"missing format line", "ply\nelement v 1\nend_header\n", HEADER, "line 2", "format"},
        {"unknown storage format", "ply\nformat asci 1.0\nend_header\n", HEADER, "line 2", "'asci'"},
        {"unknown version", "ply\nformat ascii 2.0\nend_header\n", HEADER, "line 2", "'2.0'"},
        {"misspelt keyword", A + "elemnt v 1\nend_header\n", HEADER, "line 3", "'elemnt'"},
        {"unknown type name", A + "element v 1\nproperty flaot x\nend_header\n", HEADER, "line 4",
         "'flaot'"},
        {"unknown list value type", A + "element v 1\nproperty list uchar integer l\nend_header\n",
         HEADER, "line 4", "'integer'"},
        {"float list length type", A + "element v 1\nproperty list float int l\nend_header\n",
         HEADER, "line 4", "not an integer type"},
        {"property before any element", A + "property float x\nend_header\n", HEADER, "line 3",
         "before any element"},
        {"element declared twice", A + "element v 1\nelement v 2\nend_header\n", HEADER, "line 4",
         "declared twice"},
        {"property declared twice",
         A + "element v 1\nproperty float x\nproperty int x\nend_header\n", HEADER, "line 5",
         "declared twice"},
        {"NUL byte in the header", A + std::string("element v 1\nproperty float x\0y\nend_header\n", 42), HEADER,
         "line 4", "NUL"},
        {"missing end_header", A + "element v 1\nproperty float x\n", HEADER, "line 5",
         "end_header"},
        {"negative count", A + "element v -1\nend_header\n", HEADER, "line 3", "negative"},
        {"count not a whole number", A + "element v 1.5\nend_header\n", HEADER, "line 3",
         "not a whole number"},
        {"count beyond 32 bits", A + "element v 2147483648\nend_header\n", HEADER, "line 3",
         "signed 32-bit"},
        {"header line longer than the read block",
         A + "comment " + std::string(3u << 20, 'c') + "\nend_header\n", HEADER, "line 3",
         "longer than"},
        // ascii body
        {"token that is not a number", A + "element v 2\nproperty float x\nend_header\n1\nabc\n",
         BODY, "line 7", "'abc' is not a number"},
        {"fraction for an integer type", A + "element v 1\nproperty int x\nend_header\n1.5\n", BODY,
         "line 6", "not a whole number"},
        {"hexadecimal for an integer type", A + "element v 1\nproperty uchar x\nend_header\n0x2\n",
         BODY, "line 6", "'0x2'"},
        {"value out of its type's range", A + "element v 1\nproperty uchar x\nend_header\n256\n",
         BODY, "line 6", "out of range"},
        {"float beyond float range", A + "element v 1\nproperty float x\nend_header\n1e39\n", BODY,
         "line 6", "out of range"},
        {"negative ascii list length",
         A + "element f 1\nproperty list char int l\nend_header\n\n-1 2\n", BODY, "line 7",
         "negative list length"},
        {"ascii list longer than the data left",
         A + "element f 1\nproperty list uint int l\nend_header\n4000000000 1 2 3\n", BODY,
         "line 6", "only"},
        {"ascii body cut short", A + "element v 3\nproperty int x\nend_header\n1\n2", BODY, "line 7",
         "end of file"},
        {"data after the last record", A + "element v 1\nproperty int x\nend_header\n1\n2\n", BODY,
         "line 7", "after the last"},
        {"NUL byte in the ascii body",
         A + "element v 2\nproperty int x\nend_header\n1\n" + std::string(1, '\0') + "2\n", BODY,
         "line 7", "NUL"},
        {"ascii token longer than the read block",
         A + "element v 1\nproperty double x\nend_header\n" + std::string(3u << 20, '1') + "\n",
         BODY, "line 6", "longer than"},
        // binary body
        {"truncated binary record", leInts + std::string("\1\0\0\0\2\0", 6), BODY, at(leInts, 4),
         "end of file"},
        {"binary list longer than the data left", leList + std::string("\xff\1\0\0\0", 5), BODY,
         at(leList, 0), "only 4"},
        {"negative binary list length", beList8 + std::string("\xfe\0\0\0\0", 5), BODY,
         at(beList8, 0), "negative"},
        {"two billion records declared, eight bytes given",
         hugeCount + std::string("\0\0\x80\x3f\0\0\0\x40", 8), BODY, at(hugeCount, 8),
         "end of file"},
    };
}

TEST(PlyMalformed, EachIsRefusedWithTheFileAndThePlace) {
    std::string dir = testproc::tempDir();
    std::vector<Malformed> table = cases();
    // The index goes into the file name, so every row gets its own file. A failed ASSERT ends the
    // whole test and later rows do not run, while a failed EXPECT lets the loop go on.
    for (size_t i = 0; i < table.size(); i++) {
        const Malformed &c = table[i];
        SCOPED_TRACE(c.label);
        std::string path = plytest::writeBytes(dir, std::string("bad") + std::to_string(i) + ".ply", c.bytes);
        // Fresh for each row: messages accumulate in it, and leftovers would break the check for
        // exactly one.
        plytest::ReadResult r;
        plytest::readAll(path, r);
        // Opening succeeds for every row, even the empty file; bad content is reported only once
        // reading starts.
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.header, c.stage == BODY);
        EXPECT_FALSE(r.body);
        // Rejects silence as well as a second, follow-on message. It has to be an ASSERT because
        // the next line takes element 0.
        ASSERT_EQ(r.errors.lines.size(), 1u) << r.errors.all();
        const std::string &m = r.errors.lines[0];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(m.rfind(path + ": ", 0), 0u) << m;
        EXPECT_NE(m.find(c.where), std::string::npos) << m;
        EXPECT_NE(m.find(c.what), std::string::npos) << m;
        // Matters most for the rows with 3145728 repeated characters. The limit includes the path,
        // which is part of the message.
        EXPECT_LT(m.size(), 300u) << "a message quotes at most a short piece of the file";
    }
}

TEST(PlyMalformed, MissingFileOrDirectoryFailsAtOpen) {
    std::string dir = testproc::tempDir();
    // The second path is the directory itself. On Linux fopen can open a directory for reading and
    // only the reads fail, so this case needs a refusal of its own at open.
    for (const std::string &path : {dir + "/absent.ply", dir}) {
        plytest::Errors errors;
        // collect asks the handle for its user data, so the handle must still be usable during the
        // callback although ply_open then returns null.
        EXPECT_EQ(ply_open(path.c_str(), plytest::collect, 0, &errors), nullptr);
        ASSERT_EQ(errors.lines.size(), 1u);
        // Stops at "cannot open", leaving the reason that follows unchecked for these two paths.
        EXPECT_EQ(errors.lines[0].rfind(path + ": cannot open", 0), 0u) << errors.lines[0];
    }
    // Without a callback the default handler prints the one line on standard error.
    std::string absent = dir + "/absent.ply";
    // Capturing has to begin before the call, since the message is printed during ply_open.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ply_open(absent.c_str(), nullptr, 0, nullptr), nullptr);
    // Compared in full: the default handler puts "ply: " in front and ends the line, neither of
    // which a callback's message is expected to have.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ply: " + absent + ": cannot open for reading: No such file or directory\n");
}

}  // namespace
