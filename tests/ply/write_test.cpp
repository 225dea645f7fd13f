// Writing: the exact ascii text and binary bytes, round trips through the
// reader, and the writer's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ply_test_util.h"

namespace {

// Properties attach to the element added last, so vertex_indices may occur in both face and
// neighbours. Comments and obj_info are added after the elements here, yet they appear right after
// the format line, in the order of the calls.
TEST(PlyWrite, AsciiTextIsExact) {
    std::string path = testproc::tempDir() + "/out.ply";
    plytest::Errors errors;
    p_ply ply = ply_create(path.c_str(), PLY_ASCII, plytest::collect, 0, &errors);
    ASSERT_NE(ply, nullptr);
    EXPECT_EQ(ply_add_element(ply, "vertex", 3), 1);
    EXPECT_EQ(ply_add_scalar_property(ply, "x", PLY_FLOAT), 1);
    // PLY_FLOAT and PLY_FLOAT32 describe the same kind of number but keep their own spelling in
    // the header: "float" and "float32".
    EXPECT_EQ(ply_add_scalar_property(ply, "y", PLY_FLOAT32), 1);
    EXPECT_EQ(ply_add_scalar_property(ply, "d", PLY_DOUBLE), 1);
    EXPECT_EQ(ply_add_scalar_property(ply, "n", PLY_INT), 1);
    EXPECT_EQ(ply_add_element(ply, "face", 2), 1);
    EXPECT_EQ(ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT), 1);
    EXPECT_EQ(ply_add_element(ply, "neighbours", 1), 1);
    EXPECT_EQ(ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT), 1);
    EXPECT_EQ(ply_add_list_property(ply, "diffusion_weighting", PLY_UCHAR, PLY_FLOAT), 1);
    EXPECT_EQ(ply_add_comment(ply, "Extra neighbour data"), 1);
    EXPECT_EQ(ply_add_obj_info(ply, "made in a test"), 1);
    // An empty comment is written as the bare word, with no blank after it.
    EXPECT_EQ(ply_add_comment(ply, ""), 1);
    EXPECT_EQ(ply_write_header(ply), 1);
    // The rows follow the declared records: three vertices of four values, two faces, then one
    // neighbours record made of two lists. A list is its length followed by its entries, so "3, 1,
    // 2, -1, 3, 0.5, 0.25, 1e-7" is three ints and then three floats. The writer ends a text line
    // when a record is full, not after each list.
    const double values[] = {
        1234567.0, 0.1, 0.1234567890123, -2.7,  // %g: six digits; ints truncate toward zero
        1e-5, 100000.0, 1e6, 2.9,
        -0.0, 3.0, 2.5, 0.0,
        3, 0, 1, 2,
        4, 3, 2, 1, 0,
        3, 1, 2, -1, 3, 0.5, 0.25, 1e-7,
    };
    for (double v : values) EXPECT_EQ(ply_write(ply, v), 1) << v;
    EXPECT_EQ(ply_close(ply), 1) << errors.all();
    EXPECT_EQ(testproc::slurp(path),
              "ply\n"
              "format ascii 1.0\n"
              "comment Extra neighbour data\n"
              "obj_info made in a test\n"
              "comment\n"
              "element vertex 3\n"
              "property float x\n"
              "property float32 y\n"
              "property double d\n"
              "property int n\n"
              "element face 2\n"
              "property list uchar int vertex_indices\n"
              "element neighbours 1\n"
              "property list uchar int vertex_indices\n"
              "property list uchar float diffusion_weighting\n"
              "end_header\n"
              "1.23457e+06 0.1 0.123457 -2\n"
              "1e-05 100000 1e+06 2\n"
              "-0 3 2.5 0\n"
              "3 0 1 2\n"
              "4 3 2 1 0\n"
              "3 1 2 -1 3 0.5 0.25 1e-07\n");
    EXPECT_TRUE(errors.lines.empty()) << errors.all();
}

TEST(PlyWrite, AsciiFloatsMatchPrintfG) {
    // The writer's number text equals printf's "%g" of the value (rounded to
    // float first for float types) across magnitudes, without using the locale.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    // Exponents from -40 to 40 go past the range of normal floats, about 1e-38 to 3.4e38, at both
    // ends, so the float column meets those edges while the double column stays well inside its
    // own range.
    std::uniform_int_distribution<int> expo(-40, 40);
    // The fixed values sit where %g changes form: 999999.5 rounds to seven digits and becomes
    // 1e+06, 1e-4 is the smallest power of ten still written without an exponent, and 123456.5 is
    // an exact tie between two six-digit results.
    std::vector<double> values = {0.0, 1.0, -1.0, 0.5, 999999.5, 1e-4, 9.999995e-5, 123456.5};
    while (values.size() < 2000) values.push_back(mant(rng) * std::pow(10.0, expo(rng)));
    std::string path = testproc::tempDir() + "/g.ply";
    p_ply ply = ply_create(path.c_str(), PLY_ASCII, nullptr, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ply_add_element(ply, "v", (long)values.size());
    ply_add_scalar_property(ply, "f", PLY_FLOAT);
    ply_add_scalar_property(ply, "d", PLY_FLOAT64);
    ASSERT_EQ(ply_write_header(ply), 1);
    std::string expected;
    char text[64];
    for (double v : values) {
        // Each value is written twice, once for the float property and once for the double one,
        // which completes one record and so one text line.
        ply_write(ply, v);
        ply_write(ply, v);
        std::snprintf(text, sizeof text, "%g %g\n", (double)(float)v, v);
        expected += text;
    }
    ASSERT_EQ(ply_close(ply), 1);
    std::string got = testproc::slurp(path);
    // 11 is the length of "end_header\n", so the body starts just after it.
    std::string body = got.substr(got.find("end_header\n") + 11);
    EXPECT_EQ(body, expected);
}

TEST(PlyWrite, BinaryBytesInBothByteOrders) {
    struct Case { e_ply_storage_mode mode; std::string format, body; };
    // Both bodies hold -2 as a short, 1.5 as a float, the list length 2 and the entries 7 and 8: 2
    // + 4 + 1 + 4 + 4 = 15 bytes. The length is passed explicitly because of the zero bytes. Byte
    // order reverses each number on its own, never the sequence of values, and the one-byte list
    // length is the same in both.
    const Case cases[] = {
        {PLY_BIG_ENDIAN, "binary_big_endian",
         std::string("\xff\xfe\x3f\xc0\x00\x00\x02\x00\x00\x00\x07\x00\x00\x00\x08", 15)},
        {PLY_LITTLE_ENDIAN, "binary_little_endian",
         std::string("\xfe\xff\x00\x00\xc0\x3f\x02\x07\x00\x00\x00\x08\x00\x00\x00", 15)},
    };
    for (const Case &c : cases) {
        std::string path = testproc::tempDir() + "/b.ply";
        p_ply ply = ply_create(path.c_str(), c.mode, nullptr, 0, nullptr);
        ASSERT_NE(ply, nullptr);
        ply_add_element(ply, "v", 1);
        ply_add_scalar_property(ply, "a", PLY_SHORT);
        ply_add_scalar_property(ply, "b", PLY_FLOAT);
        ply_add_list_property(ply, "l", PLY_UINT8, PLY_UINT32);
        ASSERT_EQ(ply_write_header(ply), 1);
        for (double v : {-2.0, 1.5, 2.0, 7.0, 8.0}) EXPECT_EQ(ply_write(ply, v), 1);
        ASSERT_EQ(ply_close(ply), 1);
        EXPECT_EQ(testproc::slurp(path),
                  "ply\nformat " + c.format +
                      " 1.0\nelement v 1\nproperty short a\nproperty float b\n"
                      "property list uint8 uint32 l\nend_header\n" + c.body);
    }
}

// Every type, at its extremes, through every storage format and back.
TEST(PlyWrite, RoundTripEveryTypeInEveryFormat) {
    // The value for the first record and the one for the second. For floating types they are just
    // two test values, and lo can be the larger, as in {0.1, -1e300}.
    struct Range { double lo, hi; };
    // Indexed by type code: the same t selects the range here and is cast to e_ply_type when the
    // properties are declared, so the rows must stay in the order of that enum.
    const Range ranges[16] = {{-128, 127}, {0, 255}, {-32768, 32767}, {0, 65535},
                              {-2147483648.0, 2147483647.0}, {0, 4294967295.0},
                              {-1.5, 3.25e10}, {0.1, -1e300},
                              {-128, 127}, {0, 255}, {-32768, 32767}, {0, 65535},
                              {-2147483648.0, 2147483647.0}, {0, 4294967295.0},
                              {1e-30f, -65504.0}, {1e-300, 0.1}};
    // Values in declared order: two records of all 16 scalars and three lists.
    std::vector<double> written, expected;
    // Records a value as handed to the writer and as the reader should return it. Only float types
    // differ: 0.3 comes back as (double)0.3f. The floating values have few digits on purpose of
    // the comparison: ascii output keeps six significant digits, so 0.1234567 would not survive
    // that mode.
    auto put = [&](double v, int type) {
        written.push_back(v);
        expected.push_back(type == PLY_FLOAT || type == PLY_FLOAT32 ? (double)(float)v : v);
    };
    for (int rec = 0; rec < 2; rec++) {
        for (int t = 0; t < 16; t++) put(rec ? ranges[t].hi : ranges[t].lo, t);
        // list int8 -> double, list uint16 -> char, list uint32 -> float
        if (rec == 0) {
            // List lengths go through put as well, because the reader reports each length as an
            // event of its own. The lengths are 0, 2 and 1 in the first record and 3, 0 and 2 in
            // the second, giving 16 + 6 and 16 + 8 values, 46 in total.
            put(0, PLY_INT8);
            put(2, PLY_UINT16), put(-128, PLY_CHAR), put(127, PLY_CHAR);
            put(1, PLY_UINT32), put(0.3, PLY_FLOAT);
        } else {
            put(3, PLY_INT8), put(0.1, PLY_DOUBLE), put(-2.5e-5, PLY_DOUBLE), put(7, PLY_DOUBLE);
            put(0, PLY_UINT16);
            put(2, PLY_UINT32), put(1e20, PLY_FLOAT), put(-0.001, PLY_FLOAT);
        }
    }
    const e_ply_storage_mode modes[] = {PLY_ASCII, PLY_LITTLE_ENDIAN, PLY_BIG_ENDIAN, PLY_DEFAULT};
    for (e_ply_storage_mode mode : modes) {
        SCOPED_TRACE(mode);
        std::string path = testproc::tempDir() + "/rt.ply";
        plytest::Errors errors;
        p_ply ply = ply_create(path.c_str(), mode, plytest::collect, 0, &errors);
        ASSERT_NE(ply, nullptr);
        ply_add_element(ply, "all", 2);
        for (int t = 0; t < 16; t++)
            ply_add_scalar_property(ply, (std::string("p") + std::to_string(t)).c_str(), e_ply_type(t));
        ply_add_list_property(ply, "l8", PLY_INT8, PLY_DOUBLE);
        ply_add_list_property(ply, "l16", PLY_UINT16, PLY_CHAR);
        ply_add_list_property(ply, "l32", PLY_UINT32, PLY_FLOAT);
        ASSERT_EQ(ply_write_header(ply), 1);
        for (double v : written) EXPECT_EQ(ply_write(ply, v), 1) << v;
        // The file must be closed before it is read back, since close is what completes it and
        // reports errors still outstanding.
        ASSERT_EQ(ply_close(ply), 1) << errors.all();

        plytest::ReadResult r;
        plytest::readAll(path, r);
        ASSERT_TRUE(r.header && r.body) << r.errors.all();
        std::vector<double> got;
        for (const plytest::Event &e : r.rec.events) got.push_back(e.value);
        EXPECT_EQ(got, expected);
        // The type codes come back as the names were written.
        p_ply in = ply_open(path.c_str(), nullptr, 0, nullptr);
        ASSERT_EQ(ply_read_header(in), 1);
        p_ply_property p = ply_get_next_property(ply_get_next_element(in, nullptr), nullptr);
        // Passing nullptr asks for the first element or property, and passing p for the one after
        // it. The element is looked up anew at each step. After 16 steps p stands on the 17th
        // property, the list l8, which the checks below the loop rely on.
        for (int t = 0; t < 16; t++, p = ply_get_next_property(ply_get_next_element(in, nullptr), p)) {
            e_ply_type type;
            // Output arguments that are not wanted are passed as nullptr. For a list, type is
            // PLY_LIST and the other two give the length type and the entry type.
            ply_get_property_info(p, nullptr, &type, nullptr, nullptr);
            EXPECT_EQ(type, t);
        }
        e_ply_type type, ltype, vtype;
        ply_get_property_info(p, nullptr, &type, &ltype, &vtype);
        EXPECT_EQ(type, PLY_LIST);
        EXPECT_EQ(ltype, PLY_INT8);
        EXPECT_EQ(vtype, PLY_DOUBLE);
        ply_close(in);
    }
}

// A call the writer must refuse: `act` returns the refused call's result.
struct Refusal {
    const char *label;
    // Does its own setup and then makes the refused call last. The setup must not raise an error,
    // because the test looks at the first message.
    std::function<int(p_ply)> act;
    const char *what;     // part of the message
    // 0 where the refusal leaves the file failed, 1 where the file is complete in spite of it.
    int closeResult;      // what ply_close gives afterwards
};

// Declares two records of one uchar and writes the header, so exactly two values complete the
// body. The && chain stops at the first call that fails and then gives 0.
int withVertex(p_ply p) {
    return ply_add_element(p, "v", 2) && ply_add_scalar_property(p, "a", PLY_UCHAR) &&
           ply_write_header(p);
}

TEST(PlyWrite, RefusalsAreReportedAndFailTheClose) {
    // The excess value is the one refusal that does not spoil the file: values 1 and 2 already
    // fill both records, so rejecting 3 leaves it whole and close gives 1. In the uchar case 1 is
    // accepted, 256 is one above the maximum of 255, and the second record stays unwritten.
    const Refusal cases[] = {
        {"property before any element",
         [](p_ply p) { return ply_add_scalar_property(p, "x", PLY_FLOAT); }, "before any element", 0},
        {"element declared twice",
         [](p_ply p) { ply_add_element(p, "v", 1); return ply_add_element(p, "v", 1); },
         "declared twice", 0},
        {"property declared twice",
         [](p_ply p) {
             ply_add_element(p, "v", 1);
             ply_add_scalar_property(p, "x", PLY_FLOAT);
             return ply_add_scalar_property(p, "x", PLY_INT);
         },
         "declared twice", 0},
        {"negative record count", [](p_ply p) { return ply_add_element(p, "v", -1); }, "count", 0},
        {"float list length", [](p_ply p) {
             ply_add_element(p, "v", 1);
             return ply_add_list_property(p, "l", PLY_FLOAT, PLY_INT);
         }, "invalid list types", 0},
        {"scalar of type list", [](p_ply p) {
             ply_add_element(p, "v", 1);
             return ply_add_scalar_property(p, "l", PLY_LIST);
         }, "type list", 0},
        {"name with a blank", [](p_ply p) { return ply_add_element(p, "a b", 1); }, "invalid", 0},
        {"comment with a line end", [](p_ply p) { return ply_add_comment(p, "a\nb"); }, "one line", 0},
        {"value outside uchar",
         [](p_ply p) { withVertex(p); ply_write(p, 1); return ply_write(p, 256); },
         "256 cannot be written as type uchar", 0},
        {"NaN for an integer type",
         [](p_ply p) { withVertex(p); ply_write(p, 1); return ply_write(p, NAN); },
         "cannot be written", 0},
        {"more values than declared",
         [](p_ply p) { withVertex(p); ply_write(p, 1); ply_write(p, 2); return ply_write(p, 3); },
         "more values", 1},
        {"value before the header", [](p_ply p) { return ply_write(p, 1); }, "before the header", 0},
        {"element after the header",
         [](p_ply p) { withVertex(p); return ply_add_element(p, "w", 1); }, "now", 0},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = testproc::tempDir() + "/r.ply";
        plytest::Errors errors;
        p_ply ply = ply_create(path.c_str(), PLY_ASCII, plytest::collect, 0, &errors);
        ASSERT_NE(ply, nullptr);
        EXPECT_EQ(c.act(ply), 0);
        ASSERT_FALSE(errors.lines.empty());
        // rfind with position 0 matches only at the very start, so this requires the message to
        // begin with the file's path.
        EXPECT_EQ(errors.lines[0].rfind(path + ": ", 0), 0u) << errors.lines[0];
        EXPECT_NE(errors.lines[0].find(c.what), std::string::npos) << errors.lines[0];
        EXPECT_EQ(ply_close(ply), c.closeResult) << errors.all();
    }
}

TEST(PlyWrite, CloseReportsMissingRecordsAndFullDisk) {
    {
        std::string path = testproc::tempDir() + "/short.ply";
        plytest::Errors errors;
        p_ply ply = ply_create(path.c_str(), PLY_ASCII, plytest::collect, 0, &errors);
        // Two records are declared and one is written, so only close can notice the shortfall; its
        // message counts the finished records and names the element.
        withVertex(ply);
        ply_write(ply, 1);
        EXPECT_EQ(ply_close(ply), 0);
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_NE(errors.lines[0].find("closed after 1 of 2 records of element 'v'"),
                  std::string::npos) << errors.lines[0];
    }
    for (e_ply_storage_mode mode : {PLY_ASCII, PLY_LITTLE_ENDIAN}) {
        plytest::Errors errors;
        // On Linux /dev/full opens normally but fails every write for lack of space. Creation
        // therefore succeeds, and the failure appears only once data really reaches the device.
        p_ply ply = ply_create("/dev/full", mode, plytest::collect, 0, &errors);
        ASSERT_NE(ply, nullptr);
        ply_add_element(ply, "v", 3);
        ply_add_scalar_property(ply, "a", PLY_FLOAT);
        // The results of this call and of the writes are ignored, because buffering decides which
        // of them meets the error first. What counts is that close gives 0 and that the error is
        // reported once, not again by each later call.
        ply_write_header(ply);
        for (int i = 0; i < 3; i++) ply_write(ply, i);
        EXPECT_EQ(ply_close(ply), 0);
        ASSERT_EQ(errors.lines.size(), 1u) << errors.all();
        EXPECT_NE(errors.lines[0].find("No space left"), std::string::npos) << errors.lines[0];
    }
    plytest::Errors errors;
    std::string missing = testproc::tempDir() + "/no/such/dir/x.ply";
    // A failed create returns no handle, so there is nothing to close, but the error callback has
    // still been called with the path and the reason.
    EXPECT_EQ(ply_create(missing.c_str(), PLY_ASCII, plytest::collect, 0, &errors), nullptr);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(errors.lines[0].rfind(missing + ": cannot create", 0), 0u) << errors.lines[0];
}

}  // namespace
