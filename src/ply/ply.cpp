// Zorvik's PLY library: header parsing, body streaming through per-value
// callbacks, and the writer. See ply.h for the contract of every function.
//
// Reading goes through one fixed block buffer (PLY_BLOCK bytes plus a
// terminating zero that stops every scan), refilled from the file as the
// header and body are consumed; nothing is sized from a count that the file
// declares. The body loops are specialised per storage format so that the
// per-value path is a table-driven token scan (ascii) or a fixed-size load
// (binary), a number conversion and the caller's callback.
#include "ply/ply.h"
#include "ply/gformat.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the read buffer. A header line or an ascii body token must fit in it.
// The fuzzing build makes it tiny so that every refill path is exercised.
#ifndef ZORVIK_PLY_BLOCK
#define ZORVIK_PLY_BLOCK (1 << 20)
#endif
// Must be at least 8, since need() has to be able to hold the largest single value in the buffer
// at once. ply_open allocates one byte more than this for the stop byte.
constexpr size_t PLY_BLOCK = ZORVIK_PLY_BLOCK;
// Size of the write buffer handed to the file in one piece.
constexpr size_t PLY_OUT_BLOCK = size_t(1) << 16;

enum Format { FMT_ASCII, FMT_LITTLE, FMT_BIG };

// Storage kinds. The type codes 8..15 ("char" ... "double") repeat the storage
// of the codes 0..7 ("int8" ... "float64") in the same order, so a code's kind
// is its low three bits.
enum Kind { K_I8, K_U8, K_I16, K_U16, K_I32, K_U32, K_F32, K_F64 };

// Indexed by type code: typeByName returns the index and the caller casts it to e_ply_type, so the
// order here must follow that numbering. The two names of one storage lie eight apart: "uint8" is
// 1 and "uchar" is 9, and both give kind 1.
const char *const kTypeNames[16] = {"int8",  "uint8", "int16", "uint16", "int32",  "uint32",
                                    "float32", "float64", "char",  "uchar", "short", "ushort",
                                    "int",   "uint",  "float", "double"};
const unsigned kKindSize[8] = {1, 1, 2, 2, 4, 4, 4, 8};
// Only integer kinds look up these limits, so the zeros in the two floating-point places are never
// compared with anything. Every integer limit is exact in a double.
const double kKindMin[8] = {-128.0, 0.0, -32768.0, 0.0, -2147483648.0, 0.0, 0.0, 0.0};
const double kKindMax[8] = {127.0, 255.0, 32767.0, 65535.0, 2147483647.0, 4294967295.0, 0.0, 0.0};

inline unsigned kindOf(int type) { return unsigned(type) & 7u; }
// Relies on the order of Kind: all integer kinds come before K_F32.
inline bool isIntegerKind(unsigned kind) { return kind < K_F32; }
inline bool validType(int type) { return type >= 0 && type < 16; }

bool hostIsLittle() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Character classes of the ascii scanner: a token byte, a blank, a line feed,
// and the zero byte that ends the buffer (or is a NUL inside the data).
enum CharClass : unsigned char { C_TOKEN, C_BLANK, C_NEWLINE, C_STOP };

// The carriage return counts as a blank, so an ascii body with CR LF line ends scans like one with
// plain line feeds. The zero byte has a class of its own, which lets the scan loops run without
// comparing against the end of the buffer: the stop byte at buf[end] halts them.
struct ClassTable {
    unsigned char cls[256];
    ClassTable() {
        for (int i = 0; i < 256; i++) cls[i] = C_TOKEN;
        cls[(unsigned char)' '] = C_BLANK;
        cls[(unsigned char)'\t'] = C_BLANK;
        cls[(unsigned char)'\r'] = C_BLANK;
        cls[(unsigned char)'\v'] = C_BLANK;
        cls[(unsigned char)'\f'] = C_BLANK;
        cls[(unsigned char)'\n'] = C_NEWLINE;
        cls[0] = C_STOP;
    }
};
const ClassTable kClass;

// Quotes bytes taken from a file for a message: at most 40 of them, anything
// unprintable as \xNN.
std::string quoted(const char *s, size_t n) {
    std::string out = "'";
    size_t shown = n < 40 ? n : 40;
    for (size_t i = 0; i < shown; i++) {
        unsigned char c = (unsigned char)s[i];
        // The quote and the backslash are escaped too, so the quoted text cannot be mistaken for
        // its own delimiters. The limit counts source bytes: 40 unprintable ones grow to 160
        // characters.
        if (c >= 0x20 && c < 0x7f && c != '\'' && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    out += "'";
    if (shown < n) out += "...";
    return out;
}

}  // namespace

struct t_ply_element_;

// Used for reading and writing alike. The type codes are kept beside the kinds because a kind no
// longer tells "char" from "int8", and messages and the written header need the declared name.
struct t_ply_property_ {
    std::string name;
    e_ply_type type = PLY_LIST;
    e_ply_type length_type = PLY_UINT8;
    e_ply_type value_type = PLY_UINT8;
    unsigned kind = 0;   // storage kind of a scalar
    unsigned lkind = 0;  // storage kind of a list's length
    unsigned vkind = 0;  // storage kind of a list's entries
    bool list = false;
    p_ply_read_cb read_cb = nullptr;
    void *pdata = nullptr;
    long idata = 0;
    t_ply_element_ *element = nullptr;
};

struct t_ply_element_ {
    std::string name;
    long ninstances = 0;
    size_t scalarBytes = 0;  // binary record size when every property is a scalar, else 0
    // Filled while the header is read or declared; addresses of properties are
    // handed out only afterwards, when the vector no longer changes.
    std::vector<t_ply_property_> props;
};

// What a read callback sees. One object serves a whole body and is overwritten between calls, so a
// callback must take what it needs before it returns. A scalar has length 1 and index 0; a list
// first reports its length with index -1, then its entries from 0.
struct t_ply_argument_ {
    t_ply_element_ *element = nullptr;
    long instance_index = 0;
    t_ply_property_ *property = nullptr;
    long length = 0;
    long value_index = 0;
    double value = 0.0;
    void *pdata = nullptr;
    long idata = 0;
};

// One handle type for both directions: `writing` is set once by ply_create and decides which group
// of fields below is in use. Each public function checks it, together with `stage` or
// `headerWritten`, to refuse calls made out of order.
struct t_ply_ {
    bool writing = false;
    std::string name;
    p_ply_error_cb error_cb = nullptr;
    long idata = 0;
    void *pdata = nullptr;
    Format format = FMT_ASCII;
    // A deque, because adding at its end leaves the existing elements where they are:
    // `lastElement` and the element pointer in each property stay valid while further elements are
    // declared.
    std::deque<t_ply_element_> elements;

    // ---- reading ----
    int fd = -1;
    long long fileSize = -1;  // -1 when the file is not a regular file
    char *buf = nullptr;      // PLY_BLOCK bytes plus the stop byte
    size_t pos = 0;           // next unread byte in buf
    size_t end = 0;           // bytes held in buf
    long long base = 0;       // file offset of buf[0]
    bool eof = false;
    int readErrno = 0;        // errno of a failed read, 0 when none
    long line = 0;            // ascii: line number of the byte at pos (after the header)
    int stage = 0;            // 0 opened, 1 header read, 2 body read, -1 failed

    // ---- writing ----
    FILE *fp = nullptr;
    std::vector<std::string> headerExtras;  // "comment ..." and "obj_info ..." lines
    bool headerWritten = false;
    std::string out;            // pending output bytes
    bool ioFailed = false;      // a write to the file failed (reported once)
    bool valueFailed = false;   // some value could not be represented
    bool overrun = false;       // more values than declared (reported once)
    size_t curElement = 0;      // element of the next value
    long curRecord = 0;         // record of the next value
    size_t curProp = 0;         // property of the next value
    long listLeft = -1;         // entries still due in the current list, -1 before its length
    t_ply_element_ *lastElement = nullptr;  // target of ply_add_*_property

    // Reports one error through the handle's callback, prefixed by the file name.
    void error(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    // ---- buffered reading ----
    // Drops the bytes before `keep`, then reads more after those kept. Every
    // index into buf held by a caller moves down by `keep`.
    void fill(size_t keep);
    // Stays right across fill(), which raises base by exactly the amount it lowers pos.
    long long offset() const { return base + (long long)pos; }
    // Gives -1 when the size is unknown, as for a pipe, so callers test fileSize before they
    // compare against it.
    long long remaining() const { return fileSize < 0 ? -1 : fileSize - offset(); }
};

// Formats into a small stack buffer first; only a longer message is formatted a second time into a
// string of the size vsnprintf reported.
void t_ply_::error(const char *fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    // The first vsnprintf uses up its argument list, so the possible second pass needs a copy
    // taken beforehand.
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string text;
    if (n < 0) {
        text = "error";
    } else if ((size_t)n < sizeof small) {
        text.assign(small, (size_t)n);
    } else {
        // One byte more than the text for the terminating zero vsnprintf writes, cut off again
        // below.
        text.resize((size_t)n + 1);
        std::vsnprintf(&text[0], text.size(), fmt, ap2);
        text.resize((size_t)n);
    }
    va_end(ap2);
    std::string message = name + ": " + text;
    p_ply_error_cb cb = error_cb ? error_cb : ply_default_error_cb;
    cb(this, message.c_str());
}

// Adds the result of at most one successful read, so callers loop until they have enough or eof is
// set. `keep` must not exceed pos. With pos and keep 700 and end 1000, the last 300 bytes move to
// the front, base grows by 700, pos becomes 0 and end 300. When the buffer is full and keep is 0,
// nothing changes.
void t_ply_::fill(size_t keep) {
    if (keep > 0) {
        size_t n = end - keep;
        std::memmove(buf, buf + keep, n);
        base += (long long)keep;
        pos -= keep;
        end = n;
        buf[end] = 0;
    }
    // Repeats only when a signal interrupted the read; any other outcome leaves through the break
    // at the bottom.
    while (!eof && end < PLY_BLOCK) {
        ssize_t r = ::read(fd, buf + end, PLY_BLOCK - end);
        if (r < 0 && errno == EINTR) continue;
        // A failed read is treated as the end of the data so that every scan stops; readErrno lets
        // the reporting code tell it from a true end of file.
        if (r < 0) {
            readErrno = errno;
            eof = true;
        } else if (r == 0) {
            eof = true;
        } else {
            end += (size_t)r;
        }
        break;
    }
    buf[end] = 0;
}

extern "C" void ply_default_error_cb(p_ply, const char *message) {
    std::fprintf(stderr, "ply: %s\n", message);
}

// ===================================================================== header

namespace {

// A view into the read buffer, not zero-terminated. It holds only until the next fill(), so names
// are copied with str() before another line is fetched.
struct Word {
    const char *s;
    size_t n;
    // The lengths must agree as well, so "plyx" does not match "ply".
    bool is(const char *text) const { return std::strlen(text) == n && std::memcmp(s, text, n) == 0; }
    std::string str() const { return std::string(s, n); }
};

// Reads the next header line into [s, s+n) (without its line end: a line feed,
// and a carriage return just before it). Returns 0 at the end of the file, -1
// when the line does not fit the buffer.
int headerLine(t_ply_ *p, const char *&s, size_t &n) {
    // Each round looks for a line feed among the buffered bytes and, failing that, moves the
    // partial line to the front and reads more. A last line without a line feed is still returned.
    // The result 0 also covers a failed read, which the caller recognises by readErrno.
    for (;;) {
        const void *nl = std::memchr(p->buf + p->pos, '\n', p->end - p->pos);
        if (nl) {
            size_t at = (size_t)((const char *)nl - p->buf);
            s = p->buf + p->pos;
            n = at - p->pos;
            p->pos = at + 1;
            break;
        }
        if (p->eof) {
            if (p->pos == p->end) return 0;
            s = p->buf + p->pos;
            n = p->end - p->pos;
            p->pos = p->end;
            break;
        }
        // Only a full buffer that starts with this line proves it too long; in all other cases
        // fill() can still make room.
        if (p->pos == 0 && p->end == PLY_BLOCK) return -1;
        p->fill(p->pos);
    }
    p->line++;
    if (n > 0 && s[n - 1] == '\r') n--;
    return 1;
}

int typeByName(const Word &w) {
    for (int t = 0; t < 16; t++)
        if (w.is(kTypeNames[t])) return t;
    return -1;
}

// Parses a record count: decimal digits only, at most 2147483647.
bool parseCount(t_ply_ *p, const Word &w, long &count) {
    // Checked apart from the digits only to give a clearer message; a leading plus sign ends in
    // the "not a whole number" error.
    if (w.n > 0 && w.s[0] == '-') {
        p->error("line %ld: negative element count %s", p->line, quoted(w.s, w.n).c_str());
        return false;
    }
    long long v = 0;
    for (size_t i = 0; i < w.n; i++) {
        char c = w.s[i];
        if (c < '0' || c > '9') {
            p->error("line %ld: element count %s is not a whole number", p->line,
                     quoted(w.s, w.n).c_str());
            return false;
        }
        v = v * 10 + (c - '0');
        // Testing after every digit keeps v small: it is at most 2147483647 before the next step,
        // so v * 10 + 9 stays far inside a long long however long the word is. Leading zeros are
        // harmless.
        if (v > 2147483647LL) {
            p->error("line %ld: element count %s does not fit a signed 32-bit integer", p->line,
                     quoted(w.s, w.n).c_str());
            return false;
        }
    }
    count = (long)v;
    return true;
}

// Works line by line: "ply" first, then the format, then elements, each property joining the
// element declared last. Comments and blank lines may stand anywhere after the first line. On
// success pos is at the first byte of the body, where ply_read carries on. Every failure reports
// one error and returns false.
bool readHeader(t_ply_ *p) {
    const char *s;
    size_t n;
    bool formatSeen = false;
    bool first = true;
    for (;;) {
        int got = headerLine(p, s, n);
        if (got < 0) {
            // headerLine counts a line only once it returns it, hence the + 1 here and in the
            // end-of-file messages.
            p->error("line %ld: header line longer than %zu bytes", p->line + 1, PLY_BLOCK);
            return false;
        }
        if (got == 0) {
            if (p->readErrno) {
                p->error("line %ld: read error: %s", p->line + 1, std::strerror(p->readErrno));
            } else if (first) {
                p->error("empty file, not a PLY file");
            } else {
                p->error("line %ld: end of file before end_header", p->line + 1);
            }
            return false;
        }
        // Must come before the words are compared and names stored: those comparisons use
        // zero-terminated strings, and a name holding a NUL would be cut short in them.
        if (std::memchr(s, 0, n)) {
            p->error("line %ld: NUL byte in the header", p->line);
            return false;
        }
        // The longest valid line, a list property, has five words. The sixth slot lets a line with
        // one word too many fail its own count check; anything longer sets tooMany.
        Word w[6];
        size_t nw = 0;
        bool tooMany = false;
        for (size_t i = 0; i < n;) {
            while (i < n && (s[i] == ' ' || s[i] == '\t')) i++;
            if (i == n) break;
            size_t b = i;
            while (i < n && s[i] != ' ' && s[i] != '\t') i++;
            if (nw == 6) {
                tooMany = true;
                break;
            }
            w[nw++] = Word{s + b, i - b};
        }
        if (first) {
            first = false;
            if (nw != 1 || !w[0].is("ply")) {
                p->error("line 1: not a PLY file (the first line is %s, not 'ply')",
                         quoted(s, n).c_str());
                return false;
            }
            continue;
        }
        if (nw == 0) continue;  // a blank line
        // Tested ahead of tooMany and of the format check, because free text may have any number
        // of words and may stand before the format line.
        if (w[0].is("comment") || w[0].is("obj_info")) continue;
        if (tooMany) {
            p->error("line %ld: too many words in header line %s", p->line, quoted(s, n).c_str());
            return false;
        }
        if (w[0].is("format")) {
            if (formatSeen) {
                p->error("line %ld: second format line", p->line);
                return false;
            }
            if (nw != 3) {
                p->error("line %ld: malformed format line %s", p->line, quoted(s, n).c_str());
                return false;
            }
            if (w[1].is("ascii")) {
                p->format = FMT_ASCII;
            } else if (w[1].is("binary_little_endian")) {
                p->format = FMT_LITTLE;
            } else if (w[1].is("binary_big_endian")) {
                p->format = FMT_BIG;
            } else {
                p->error("line %ld: unknown storage format %s", p->line,
                         quoted(w[1].s, w[1].n).c_str());
                return false;
            }
            if (!w[2].is("1.0")) {
                p->error("line %ld: unsupported format version %s", p->line,
                         quoted(w[2].s, w[2].n).c_str());
                return false;
            }
            formatSeen = true;
            continue;
        }
        // From here on a keyword is only accepted after the format line.
        if (!formatSeen) {
            p->error("line %ld: expected the format line, found %s", p->line, quoted(s, n).c_str());
            return false;
        }
        if (w[0].is("element")) {
            if (nw != 3) {
                p->error("line %ld: malformed element line %s", p->line, quoted(s, n).c_str());
                return false;
            }
            // Names must be unique because ply_set_read_cb looks elements up by name and stops at
            // the first match; the same holds for the properties of one element below.
            for (const t_ply_element_ &e : p->elements) {
                if (w[1].is(e.name.c_str())) {
                    p->error("line %ld: element %s declared twice", p->line,
                             quoted(w[1].s, w[1].n).c_str());
                    return false;
                }
            }
            long count;
            if (!parseCount(p, w[2], count)) return false;
            p->elements.emplace_back();
            p->elements.back().name = w[1].str();
            p->elements.back().ninstances = count;
            continue;
        }
        if (w[0].is("property")) {
            if (p->elements.empty()) {
                p->error("line %ld: property declared before any element", p->line);
                return false;
            }
            t_ply_element_ &e = p->elements.back();
            t_ply_property_ prop;
            prop.element = &e;
            Word pname;
            if (nw >= 2 && w[1].is("list")) {
                if (nw != 5) {
                    p->error("line %ld: malformed list property line %s", p->line,
                             quoted(s, n).c_str());
                    return false;
                }
                int lt = typeByName(w[2]), vt = typeByName(w[3]);
                if (lt < 0) {
                    p->error("line %ld: unknown type name %s", p->line, quoted(w[2].s, w[2].n).c_str());
                    return false;
                }
                // A length has to be a count, so a type such as "float" is refused here, and the
                // body readers can rely on lkind being an integer kind.
                if (!isIntegerKind(kindOf(lt))) {
                    p->error("line %ld: list length type %s is not an integer type", p->line,
                             quoted(w[2].s, w[2].n).c_str());
                    return false;
                }
                if (vt < 0) {
                    p->error("line %ld: unknown type name %s", p->line, quoted(w[3].s, w[3].n).c_str());
                    return false;
                }
                prop.list = true;
                prop.type = PLY_LIST;
                prop.length_type = e_ply_type(lt);
                prop.value_type = e_ply_type(vt);
                prop.lkind = kindOf(lt);
                prop.vkind = kindOf(vt);
                pname = w[4];
            } else {
                if (nw != 3) {
                    p->error("line %ld: malformed property line %s", p->line, quoted(s, n).c_str());
                    return false;
                }
                int t = typeByName(w[1]);
                if (t < 0) {
                    p->error("line %ld: unknown type name %s", p->line, quoted(w[1].s, w[1].n).c_str());
                    return false;
                }
                prop.type = e_ply_type(t);
                prop.kind = kindOf(t);
                pname = w[2];
            }
            for (const t_ply_property_ &q : e.props) {
                if (pname.is(q.name.c_str())) {
                    p->error("line %ld: property %s of element '%s' declared twice", p->line,
                             quoted(pname.s, pname.n).c_str(), e.name.c_str());
                    return false;
                }
            }
            prop.name = pname.str();
            e.props.push_back(std::move(prop));
            continue;
        }
        if (w[0].is("end_header")) {
            if (nw != 1) {
                p->error("line %ld: malformed end_header line %s", p->line, quoted(s, n).c_str());
                return false;
            }
            // Binary records have no padding, so the size is the plain sum: three floats and three
            // uchars give 3 * 4 + 3 * 1 = 15 bytes. A single list makes the record size variable
            // and sets the sum back to 0, which keeps readBinary off its fixed-size path.
            for (t_ply_element_ &e : p->elements) {
                e.scalarBytes = 0;
                for (const t_ply_property_ &q : e.props) e.scalarBytes += q.list ? 0 : kKindSize[q.kind];
                for (const t_ply_property_ &q : e.props)
                    if (q.list) e.scalarBytes = 0;
            }
            return true;
        }
        p->error("line %ld: unknown header keyword %s", p->line, quoted(w[0].s, w[0].n).c_str());
        return false;
    }
}

}  // namespace

// Returns a handle in stage 0, or null after the error was reported. On failure the handle passed
// to the error callback is deleted right afterwards, so the callback must not keep it.
extern "C" p_ply ply_open(const char *name, p_ply_error_cb error_cb, long idata, void *pdata) {
    t_ply_ *p = new (std::nothrow) t_ply_;
    if (!p) return nullptr;
    p->name = name ? name : "(null)";
    p->error_cb = error_cb;
    p->idata = idata;
    p->pdata = pdata;
    if (!name) {
        p->error("no file name given");
        delete p;
        return nullptr;
    }
    p->fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (p->fd < 0) {
        p->error("cannot open for reading: %s", std::strerror(errno));
        delete p;
        return nullptr;
    }
    struct stat st;
    if (::fstat(p->fd, &st) == 0) {
        // Opening a directory for reading succeeds on Linux and only the read fails, so the case
        // is caught here with the same system message.
        if (S_ISDIR(st.st_mode)) {
            p->error("cannot open for reading: %s", std::strerror(EISDIR));
            ::close(p->fd);
            delete p;
            return nullptr;
        }
        // Only a regular file has a size to check list lengths against; for a pipe fileSize stays
        // -1 and those checks are left out.
        if (S_ISREG(st.st_mode)) p->fileSize = (long long)st.st_size;
    }
    p->buf = new (std::nothrow) char[PLY_BLOCK + 1];
    if (!p->buf) {
        p->error("out of memory");
        ::close(p->fd);
        delete p;
        return nullptr;
    }
    // With pos and end both 0, this stop byte makes the first scan ask for data.
    p->buf[0] = 0;
    return p;
}

extern "C" int ply_read_header(p_ply ply) {
    if (!ply) return 0;
    if (ply->writing || ply->stage != 0) {
        ply->error("the header cannot be read now");
        return 0;
    }
    bool ok;
    // Storing names and elements allocates memory and may throw; the exception must not leave
    // through a C interface.
    try {
        ok = readHeader(ply);
    } catch (...) {
        ply->error("out of memory while reading the header");
        ok = false;
    }
    // A failed header leaves stage -1, so neither ply_set_read_cb nor ply_read does anything with
    // a half-built description.
    ply->stage = ok ? 1 : -1;
    return ok ? 1 : 0;
}

// Valid only between ply_read_header and ply_read. Returns the record count of the element, so 0
// means either that nothing matched or that the element has no records. A second call for the same
// property replaces the first; a property without a callback is still consumed from the body.
extern "C" long ply_set_read_cb(p_ply ply, const char *element_name, const char *property_name,
                                p_ply_read_cb read_cb, void *pdata, long idata) {
    if (!ply || ply->writing || ply->stage != 1 || !element_name || !property_name) return 0;
    for (t_ply_element_ &e : ply->elements) {
        if (e.name != element_name) continue;
        for (t_ply_property_ &q : e.props) {
            if (q.name != property_name) continue;
            q.read_cb = read_cb;
            q.pdata = pdata;
            q.idata = idata;
            return e.ninstances;
        }
        return 0;
    }
    return 0;
}

// ======================================================================= body

namespace {

// Where a body error happened, for the message.
std::string context(const t_ply_argument_ &a) {
    std::string c = "element '" + a.element->name + "' record " + std::to_string(a.instance_index) +
                    " property '" + a.property->name + "'";
    return c;
}

// Ascii messages name the line and ignore `at`, which is why the ascii code passes 0 for it.
std::string locate(const t_ply_ *p, long long at) {
    if (p->format == FMT_ASCII) return "line " + std::to_string(p->line);
    return "byte offset " + std::to_string(at);
}

// Every kind of missing data ends here; readErrno decides whether it was a failed read or a file
// that is too short.
__attribute__((noinline, cold)) void reportEnd(t_ply_ *p, const t_ply_argument_ &a, long long at) {
    if (p->readErrno) {
        p->error("%s: read error: %s (%s)", locate(p, at).c_str(), std::strerror(p->readErrno),
                 context(a).c_str());
    } else {
        p->error("%s: unexpected end of file (%s)", locate(p, at).c_str(), context(a).c_str());
    }
}

__attribute__((noinline, cold)) void reportAbort(t_ply_ *p, const t_ply_argument_ &a, long long at) {
    p->error("%s: the read callback stopped the read (%s)", locate(p, at).c_str(),
             context(a).c_str());
}

__attribute__((noinline, cold)) bool badLength(t_ply_ *p, const t_ply_argument_ &a, long long at,
                                               double len, long long need) {
    // A negative length is told first, since `need` is then negative as well and would make no
    // sense in a message. The result is always false so that callers can return it directly.
    if (len < 0) {
        p->error("%s: negative list length %.0f (%s)", locate(p, at).c_str(), len,
                 context(a).c_str());
    } else {
        p->error("%s: list length %.0f needs at least %lld bytes but only %lld are left (%s)",
                 locate(p, at).c_str(), len, need, p->remaining(), context(a).c_str());
    }
    return false;
}

// ---- binary ----

template <bool Swap>
inline double decode(const char *s, unsigned kind) {
    // memcpy is used because values follow each other without alignment. Signed kinds are loaded
    // and swapped as unsigned, then cast: the big-endian bytes 01 02 load as 0x0201 on a
    // little-endian host and become 0x0102, 258. Integers of up to 32 bits fit a double exactly.
    switch (kind) {
        case K_I8: return (double)(int8_t)s[0];
        case K_U8: return (double)(uint8_t)s[0];
        case K_I16: {
            uint16_t x;
            std::memcpy(&x, s, 2);
            if (Swap) x = __builtin_bswap16(x);
            return (double)(int16_t)x;
        }
        case K_U16: {
            uint16_t x;
            std::memcpy(&x, s, 2);
            if (Swap) x = __builtin_bswap16(x);
            return (double)x;
        }
        case K_I32: {
            uint32_t x;
            std::memcpy(&x, s, 4);
            if (Swap) x = __builtin_bswap32(x);
            return (double)(int32_t)x;
        }
        case K_U32: {
            uint32_t x;
            std::memcpy(&x, s, 4);
            if (Swap) x = __builtin_bswap32(x);
            return (double)x;
        }
        case K_F32: {
            uint32_t x;
            std::memcpy(&x, s, 4);
            if (Swap) x = __builtin_bswap32(x);
            float f;
            std::memcpy(&f, &x, 4);
            return (double)f;
        }
        default: {
            uint64_t x;
            std::memcpy(&x, s, 8);
            if (Swap) x = __builtin_bswap64(x);
            double d;
            std::memcpy(&d, &x, 8);
            return d;
        }
    }
}

// Makes n bytes (n <= 8) available at pos; false at the end of the data.
inline bool need(t_ply_ *p, size_t n) {
    // readBinary also calls this with a whole record size. n must not exceed PLY_BLOCK, because a
    // full buffer takes nothing more and the loop below would not end.
    if (p->end - p->pos >= n) return true;
    while (p->end - p->pos < n && !p->eof) p->fill(p->pos);
    return p->end - p->pos >= n;
}

// Reads one value and steps past it. When the data runs out, pos and v are left unchanged.
template <bool Swap>
inline bool getBinary(t_ply_ *p, unsigned kind, double &v) {
    size_t n = kKindSize[kind];
    if (!need(p, n)) return false;
    v = decode<Swap>(p->buf + p->pos, kind);
    p->pos += n;
    return true;
}

// Reads through the bytes instead of seeking, so it works on a pipe too; n may be far larger than
// the buffer.
bool skipBytes(t_ply_ *p, unsigned long long n) {
    while (n > 0) {
        size_t have = p->end - p->pos;
        if (have == 0) {
            if (p->eof) return false;
            p->fill(p->pos);
            continue;
        }
        size_t take = n < have ? (size_t)n : have;
        p->pos += take;
        n -= take;
    }
    return true;
}

// Hands `count` list entries of one storage kind, lying whole in the buffer at
// pos, to the callback; the kind is fixed at compile time so the loop is a load,
// a conversion and the call. Returns the number of entries handed over before
// the callback asked to stop, or count.
template <bool Swap, unsigned Kind>
long entriesOfKind(t_ply_ *p, t_ply_argument_ &a, p_ply_read_cb cb, long count) {
    const unsigned size = Kind == K_I8 || Kind == K_U8     ? 1
                          : Kind == K_I16 || Kind == K_U16 ? 2
                          : Kind == K_F64                  ? 8
                                                           : 4;
    // This pointer holds for the whole loop because nothing here refills the buffer. pos moves
    // only at the end, or on a stop to the refused entry, so that the caller's message gives that
    // entry's offset.
    const char *s = p->buf + p->pos;
    for (long j = 0; j < count; j++) {
        a.value_index = j;
        a.value = decode<Swap>(s + (size_t)j * size, Kind);
        if (!cb(&a)) {
            p->pos += (size_t)j * size;
            return j;
        }
    }
    p->pos += (size_t)count * size;
    return count;
}

template <bool Swap>
long entries(t_ply_ *p, t_ply_argument_ &a, p_ply_read_cb cb, unsigned kind, long count) {
    // The kind is chosen once per list rather than once per entry. The caller takes a result below
    // count to mean that the callback stopped the read.
    switch (kind) {
        case K_I8: return entriesOfKind<Swap, K_I8>(p, a, cb, count);
        case K_U8: return entriesOfKind<Swap, K_U8>(p, a, cb, count);
        case K_I16: return entriesOfKind<Swap, K_I16>(p, a, cb, count);
        case K_U16: return entriesOfKind<Swap, K_U16>(p, a, cb, count);
        case K_I32: return entriesOfKind<Swap, K_I32>(p, a, cb, count);
        case K_U32: return entriesOfKind<Swap, K_U32>(p, a, cb, count);
        case K_F32: return entriesOfKind<Swap, K_F32>(p, a, cb, count);
        default: return entriesOfKind<Swap, K_F64>(p, a, cb, count);
    }
}

// Records of only scalars that fit the buffer this many times over are read
// with one bounds check per record.
constexpr size_t kRecordsPerBlock = 16;

// Goes through elements, records and properties in header order and reads by one of three ways: a
// fixed-size record with a single bounds check, a list lying whole in the buffer, or value by
// value with a check each time. All three make the same callbacks in the same order.
template <bool Swap>
bool readBinary(t_ply_ *p) {
    t_ply_argument_ a;
    for (t_ply_element_ &e : p->elements) {
        // Without properties a record takes no bytes, so there is nothing to read however many
        // records are declared.
        if (e.props.empty()) continue;
        a.element = &e;
        // A 15-byte record needs 240 bytes of buffer to qualify. The limit also guarantees that
        // need() can bring in a whole record, and scalarBytes being above 0 rules out lists.
        const bool fixed = e.scalarBytes > 0 && e.scalarBytes * kRecordsPerBlock <= PLY_BLOCK;
        for (long i = 0; i < e.ninstances; i++) {
            a.instance_index = i;
            // When the data ends inside the record, need() fails and the loop below reads the same
            // record value by value. The callbacks still get the values that are there, and the
            // error names the first property that is missing.
            if (fixed && need(p, e.scalarBytes)) {
                // The whole record is in the buffer: no check per value.
                a.length = 1;
                a.value_index = 0;
                for (t_ply_property_ &q : e.props) {
                    size_t n = kKindSize[q.kind];
                    if (q.read_cb) {
                        a.property = &q;
                        a.pdata = q.pdata;
                        a.idata = q.idata;
                        a.value = decode<Swap>(p->buf + p->pos, q.kind);
                        if (!q.read_cb(&a)) return reportAbort(p, a, p->offset()), false;
                    }
                    // Advanced for properties without a callback as well, and only after the call,
                    // so an abort reports the start of the refused value.
                    p->pos += n;
                }
                continue;
            }
            for (t_ply_property_ &q : e.props) {
                a.property = &q;
                a.pdata = q.pdata;
                a.idata = q.idata;
                // Taken before the value is read, since reading moves pos past it.
                long long at = p->offset();
                double v;
                if (!q.list) {
                    if (!getBinary<Swap>(p, q.kind, v)) return reportEnd(p, a, at), false;
                    if (q.read_cb) {
                        a.length = 1;
                        a.value_index = 0;
                        a.value = v;
                        if (!q.read_cb(&a)) return reportAbort(p, a, at), false;
                    }
                    continue;
                }
                double len;
                if (!getBinary<Swap>(p, q.lkind, len)) return reportEnd(p, a, at), false;
                unsigned vsize = kKindSize[q.vkind];
                // Cannot overflow: the largest length, 4294967295, times 8 bytes is about 3.4e10.
                // A negative length gives a negative product, but the next test looks at len
                // first.
                long long bytes = (long long)len * vsize;
                // Done before the length reaches the callback, so that for a regular file a
                // callback reserving room for the list gets a count the rest of the file can hold.
                if (len < 0 || (p->fileSize >= 0 && bytes > p->remaining()))
                    return badLength(p, a, at, len, bytes);
                long count = (long)len;
                a.length = count;
                // Without a callback the entries are stepped over undecoded, and no length call is
                // made.
                if (!q.read_cb) {
                    if (!skipBytes(p, (unsigned long long)bytes)) return reportEnd(p, a, at), false;
                    continue;
                }
                a.value_index = -1;
                a.value = len;
                if (!q.read_cb(&a)) return reportAbort(p, a, at), false;
                // A list cut off by the end of the buffer is moved to the front and topped up
                // once, so the quick path below can usually take it. Lists above half a block, and
                // those still incomplete after that one read, go through the checked loop at the
                // end.
                if ((size_t)bytes > p->end - p->pos && (size_t)bytes <= PLY_BLOCK / 2)
                    p->fill(p->pos);
                if ((size_t)bytes <= p->end - p->pos) {
                    // The whole list is in the buffer.
                    if (entries<Swap>(p, a, q.read_cb, q.vkind, count) < count)
                        return reportAbort(p, a, p->offset()), false;
                    continue;
                }
                // Each getBinary may refill the buffer, so this works for a list of any length;
                // the offset is taken anew for each entry.
                for (long j = 0; j < count; j++) {
                    long long vat = p->offset();
                    if (!getBinary<Swap>(p, q.vkind, v)) return reportEnd(p, a, vat), false;
                    a.value_index = j;
                    a.value = v;
                    if (!q.read_cb(&a)) return reportAbort(p, a, vat), false;
                }
            }
        }
    }
    return true;
}

// ---- ascii ----

enum TokenResult { T_OK, T_END, T_NUL, T_LONG };

// Finds the next token; on T_OK it is [ts, te) in buf and pos is past it.
inline TokenResult nextToken(t_ply_ *p, size_t &ts, size_t &te) {
    // Blanks and line feeds only separate tokens, so a record may spread over several lines. A
    // line feed is counted when it is passed on the way to the next token; thus after T_OK the
    // line is still that of the token, as the messages need.
    const unsigned char *cls = kClass.cls;
    for (;;) {
        unsigned char k = cls[(unsigned char)p->buf[p->pos]];
        if (k == C_TOKEN) break;
        if (k == C_BLANK) {
            p->pos++;
        } else if (k == C_NEWLINE) {
            p->line++;
            p->pos++;
        } else {
            // A stop byte before `end` is a NUL in the data itself; at `end` it is the buffer's
            // own mark, and more data is wanted unless the file has ended.
            if (p->pos < p->end) return T_NUL;
            if (p->eof) return T_END;
            p->fill(p->pos);
        }
    }
    size_t q = p->pos + 1;
    for (;;) {
        while (cls[(unsigned char)p->buf[q]] == C_TOKEN) q++;
        // The token is complete if something other than the buffer's end stopped the scan, or if
        // no more data can come. Otherwise the token may go on in the next read.
        if (q < p->end || p->eof) break;
        if (p->pos == 0 && p->end == PLY_BLOCK) return T_LONG;
        size_t shift = p->pos;
        p->fill(p->pos);
        // fill() moved the token to the front. With pos 100 and q 110 the token now starts at 0,
        // and the scan goes on at 10 without looking at the first bytes again.
        q -= shift;
    }
    ts = p->pos;
    te = q;
    p->pos = q;
    return T_OK;
}

locale_t cLocale() {
    // strtod follows the process locale, where a decimal comma would end "1.5" after the 1; a
    // fixed "C" locale avoids that. It is created once and kept.
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

// A number whose magnitude overflowed or underflowed in std::from_chars:
// underflow gives the nearest representable value, overflow fails.
__attribute__((noinline, cold)) bool outOfRangeFloat(const char *s, const char *e, bool single,
                                                     double &v) {
    // Copied because strtod_l needs a terminating zero, which the token in the buffer lacks. For a
    // float "1e39" is finite as a double but infinite once narrowed and fails, while "1e-50"
    // becomes 0 and is accepted.
    std::string text(s, e);
    char *stop = nullptr;
    errno = 0;
    double d = strtod_l(text.c_str(), &stop, cLocale());
    if (stop != text.c_str() + text.size()) return false;
    if (std::isinf(d)) return false;
    if (single) {
        float f = (float)d;
        if (std::isinf(f)) return false;
        v = (double)f;
    } else {
        v = d;
    }
    return true;
}

enum ParseResult { P_OK, P_BAD, P_RANGE };

inline ParseResult parseNumber(const char *s, const char *e, unsigned kind, double &v) {
    // std::from_chars takes no leading plus, so one is dropped. It stays when it stands alone or
    // before another sign, and "+" or "+-5" is then refused as malformed.
    if (*s == '+' && e - s > 1 && s[1] != '-' && s[1] != '+') s++;
    if (isIntegerKind(kind)) {
        // The whole token must be used up: "1.5" stops at the point and is P_BAD. A number too
        // long for a long long is P_RANGE only if nothing follows its digits; "300" parses but
        // lies above the uint8 limit of 255 and is P_RANGE too.
        long long x;
        auto r = std::from_chars(s, e, x);
        if (r.ec == std::errc::result_out_of_range && r.ptr == e) return P_RANGE;
        if (r.ec != std::errc() || r.ptr != e) return P_BAD;
        if ((double)x < kKindMin[kind] || (double)x > kKindMax[kind]) return P_RANGE;
        v = (double)x;
        return P_OK;
    }
    if (kind == K_F32) {
        // Parsed as a float directly, so the text is rounded once and not first to a double.
        float f;
        auto r = std::from_chars(s, e, f);
        if (r.ec == std::errc::result_out_of_range && r.ptr == e)
            return outOfRangeFloat(s, e, true, v) ? P_OK : P_RANGE;
        if (r.ec != std::errc() || r.ptr != e) return P_BAD;
        v = (double)f;
        return P_OK;
    }
    double d;
    auto r = std::from_chars(s, e, d);
    if (r.ec == std::errc::result_out_of_range && r.ptr == e)
        return outOfRangeFloat(s, e, false, v) ? P_OK : P_RANGE;
    if (r.ec != std::errc() || r.ptr != e) return P_BAD;
    v = d;
    return P_OK;
}

__attribute__((noinline, cold)) void reportToken(t_ply_ *p, const t_ply_argument_ &a,
                                                 TokenResult t) {
    if (t == T_END) return reportEnd(p, a, 0);
    if (t == T_NUL) {
        p->error("line %ld: NUL byte in the body (%s)", p->line, context(a).c_str());
    } else {
        p->error("line %ld: a value longer than %zu bytes (%s)", p->line, PLY_BLOCK,
                 context(a).c_str());
    }
}

__attribute__((noinline, cold)) void reportParse(t_ply_ *p, const t_ply_argument_ &a,
                                                 const char *s, const char *e, unsigned kind,
                                                 int type, ParseResult r) {
    std::string q = quoted(s, (size_t)(e - s));
    if (r == P_RANGE) {
        p->error("line %ld: %s is out of range for type %s (%s)", p->line, q.c_str(),
                 kTypeNames[type], context(a).c_str());
        return;
    }
    double d;
    // A second try as a double tells "2.5" in an integer column from plain text such as "abc", so
    // that each gets its fitting message.
    if (isIntegerKind(kind) && parseNumber(s, e, K_F64, d) == P_OK) {
        p->error("line %ld: %s is not a whole number, as type %s needs (%s)", p->line, q.c_str(),
                 kTypeNames[type], context(a).c_str());
    } else {
        p->error("line %ld: %s is not a number (%s)", p->line, q.c_str(), context(a).c_str());
    }
}

inline bool getAscii(t_ply_ *p, const t_ply_argument_ &a, unsigned kind, int type, double &v) {
    size_t ts, te;
    TokenResult t = nextToken(p, ts, te);
    if (t != T_OK) return reportToken(p, a, t), false;
    // The token offsets are still valid here and in the report, because the buffer is not refilled
    // until the next token is fetched.
    ParseResult r = parseNumber(p->buf + ts, p->buf + te, kind, v);
    if (r != P_OK) return reportParse(p, a, p->buf + ts, p->buf + te, kind, type, r), false;
    return true;
}

// Follows the same order of elements, records, properties and callbacks as readBinary. Each value
// is one token, checked against its declared type whether or not a callback wants it.
bool readAscii(t_ply_ *p) {
    t_ply_argument_ a;
    p->line++;  // the body starts on the line after end_header
    for (t_ply_element_ &e : p->elements) {
        if (e.props.empty()) continue;
        a.element = &e;
        for (long i = 0; i < e.ninstances; i++) {
            a.instance_index = i;
            for (t_ply_property_ &q : e.props) {
                a.property = &q;
                a.pdata = q.pdata;
                a.idata = q.idata;
                double v;
                if (!q.list) {
                    if (!getAscii(p, a, q.kind, q.type, v)) return false;
                    if (q.read_cb) {
                        a.length = 1;
                        a.value_index = 0;
                        a.value = v;
                        if (!q.read_cb(&a)) return reportAbort(p, a, 0), false;
                    }
                    continue;
                }
                double len;
                if (!getAscii(p, a, q.lkind, q.length_type, len)) return false;
                // Every entry takes at least one byte and a separator before it.
                long long need = (long long)len * 2;
                // For a list of 3 the rest " 0 1 2" is 6 bytes, just what is asked for, since pos
                // stands on the blank after the length. The check comes before the length
                // callback, as in the binary reader.
                if (len < 0 || (p->fileSize >= 0 && need > p->remaining()))
                    return badLength(p, a, 0, len, need);
                long count = (long)len;
                a.length = count;
                if (q.read_cb) {
                    a.value_index = -1;
                    a.value = len;
                    if (!q.read_cb(&a)) return reportAbort(p, a, 0), false;
                }
                // Unlike binary entries these have no fixed size, so even an unwanted list must be
                // scanned token by token.
                for (long j = 0; j < count; j++) {
                    if (!getAscii(p, a, q.vkind, q.value_type, v)) return false;
                    if (q.read_cb) {
                        a.value_index = j;
                        a.value = v;
                        if (!q.read_cb(&a)) return reportAbort(p, a, 0), false;
                    }
                }
            }
        }
    }
    // Only blanks may follow the last record.
    size_t ts, te;
    TokenResult t = nextToken(p, ts, te);
    if (t == T_END) {
        // A read that failed after the last value also looks like the end of the data, and must
        // not pass as a complete file.
        if (p->readErrno) {
            p->error("line %ld: read error: %s", p->line, std::strerror(p->readErrno));
            return false;
        }
        return true;
    }
    if (t == T_OK) {
        p->error("line %ld: data after the last declared record: %s", p->line,
                 quoted(p->buf + ts, te - ts).c_str());
    } else if (t == T_NUL) {
        p->error("line %ld: NUL byte after the last declared record", p->line);
    } else {
        p->error("line %ld: data after the last declared record", p->line);
    }
    return false;
}

}  // namespace

extern "C" int ply_read(p_ply ply) {
    if (!ply) return 0;
    if (ply->writing || ply->stage != 1) {
        ply->error(ply->stage == 2 ? "the body was already read" : "the header was not read");
        return 0;
    }
    bool ok;
    if (ply->format == FMT_ASCII) {
        ok = readAscii(ply);
    } else if ((ply->format == FMT_LITTLE) == hostIsLittle()) {
        ok = readBinary<false>(ply);
    } else {
        ok = readBinary<true>(ply);
    }
    // Either result moves the handle out of stage 1, so a body is read at most once.
    ply->stage = ok ? 2 : -1;
    return ok ? 1 : 0;
}

// ================================================================ accessors

extern "C" int ply_get_argument_element(p_ply_argument argument, p_ply_element *element,
                                        long *instance_index) {
    // In all these accessors a null output pointer means that the caller does not want that item.
    if (!argument) return 0;
    if (element) *element = argument->element;
    if (instance_index) *instance_index = argument->instance_index;
    return 1;
}

extern "C" int ply_get_argument_property(p_ply_argument argument, p_ply_property *property,
                                         long *length, long *value_index) {
    if (!argument) return 0;
    if (property) *property = argument->property;
    if (length) *length = argument->length;
    if (value_index) *value_index = argument->value_index;
    return 1;
}

// Gives the data set for this property by ply_set_read_cb; what was given to ply_open comes from
// ply_get_ply_user_data.
extern "C" int ply_get_argument_user_data(p_ply_argument argument, void **pdata, long *idata) {
    if (!argument) return 0;
    if (pdata) *pdata = argument->pdata;
    if (idata) *idata = argument->idata;
    return 1;
}

extern "C" double ply_get_argument_value(p_ply_argument argument) {
    return argument ? argument->value : 0.0;
}

// The two list types mean something only when `type` is PLY_LIST; for a scalar they keep their
// initial PLY_UINT8. The name belongs to the handle and is gone after ply_close.
extern "C" int ply_get_property_info(p_ply_property property, const char **name, e_ply_type *type,
                                     e_ply_type *length_type, e_ply_type *value_type) {
    if (!property) return 0;
    if (name) *name = property->name.c_str();
    if (type) *type = property->type;
    if (length_type) *length_type = property->length_type;
    if (value_type) *value_type = property->value_type;
    return 1;
}

extern "C" int ply_get_element_info(p_ply_element element, const char **name, long *ninstances) {
    if (!element) return 0;
    if (name) *name = element->name.c_str();
    if (ninstances) *ninstances = element->ninstances;
    return 1;
}

// Start with a null `last` and pass back each result until null comes. The element is found by its
// address, so a pointer from another handle also gives null.
extern "C" p_ply_element ply_get_next_element(p_ply ply, p_ply_element last) {
    if (!ply || ply->elements.empty()) return nullptr;
    if (!last) return &ply->elements.front();
    for (size_t i = 0; i + 1 < ply->elements.size(); i++)
        if (&ply->elements[i] == last) return &ply->elements[i + 1];
    return nullptr;
}

// Walks like ply_get_next_element. On a handle being written, adding a property may move the
// earlier ones, so a pointer from here should not be kept across such a call.
extern "C" p_ply_property ply_get_next_property(p_ply_element element, p_ply_property last) {
    if (!element || element->props.empty()) return nullptr;
    if (!last) return &element->props.front();
    for (size_t i = 0; i + 1 < element->props.size(); i++)
        if (&element->props[i] == last) return &element->props[i + 1];
    return nullptr;
}

extern "C" int ply_get_ply_user_data(p_ply ply, void **pdata, long *idata) {
    if (!ply) return 0;
    if (pdata) *pdata = ply->pdata;
    if (idata) *idata = ply->idata;
    return 1;
}

// ==================================================================== writing

namespace {

// A name that fits one header word: not empty, no blank or control character.
bool validName(const char *s) {
    // The cast to unsigned keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative
    // and being refused.
    if (!s || !*s) return false;
    for (; *s; s++)
        if ((unsigned char)*s <= ' ' || *s == 0x7f) return false;
    return true;
}

// A line break inside a comment would end its header line, and the rest would be read as a header
// line of its own.
bool validText(const char *s) {
    if (!s) return false;
    for (; *s; s++)
        if (*s == '\n' || *s == '\r') return false;
    return true;
}

// Hands the pending output to the file; reports the first failure.
void flushOut(t_ply_ *p) {
    // After a failure further output is thrown away, so the pending text does not grow and the
    // error is not repeated.
    if (p->out.empty() || p->ioFailed) {
        p->out.clear();
        return;
    }
    size_t n = std::fwrite(p->out.data(), 1, p->out.size(), p->fp);
    if (n != p->out.size()) {
        p->ioFailed = true;
        p->error("write error: %s", std::strerror(errno));
    }
    p->out.clear();
}

// Moves the cursor past elements without records or properties.
void settle(t_ply_ *p) {
    // Afterwards the cursor is either on a record that still needs values or past the last
    // element, which is how ply_close knows the file is complete. With 0 vertices and 2 faces
    // declared, it goes straight to the faces.
    while (p->curElement < p->elements.size()) {
        t_ply_element_ &e = p->elements[p->curElement];
        if (p->curRecord < e.ninstances && !e.props.empty()) return;
        p->curElement++;
        p->curRecord = 0;
        p->curProp = 0;
    }
}

// Appends one value without any separator; ply_write adds that. Integer values must have gone
// through toInteger first, because converting a double outside the target type's range is
// undefined.
void putValue(t_ply_ *p, unsigned kind, double v) {
    if (p->format == FMT_ASCII) {
        char text[64];
        std::to_chars_result r;
        if (isIntegerKind(kind)) {
            r = std::to_chars(text, text + sizeof text, (long long)v);
        } else {
            // Narrowed first, so the text describes the same number a binary file would hold. It
            // also makes the value one that shortG can accept: 0.1 as a double is refused, its
            // float is written as "0.1".
            double d = (kind == K_F32) ? (double)(float)v : v;
            // Most values are floats of ordinary size: the fast exact path.
            if (char *end = plyformat::shortG(text, d)) {
                p->out.append(text, end);
                return;
            }
            // Takes what shortG refuses: doubles that are no float's value, magnitudes outside its
            // range, and values that are not finite. The result has the form of "%g" with six
            // digits and does not depend on the locale.
            r = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 6);
        }
        p->out.append(text, r.ptr);
        return;
    }
    bool swap = (p->format == FMT_LITTLE) != hostIsLittle();
    char bytes[8];
    switch (kind) {
        case K_I8: bytes[0] = (char)(int8_t)v; break;
        case K_U8: bytes[0] = (char)(uint8_t)v; break;
        case K_I16:
        case K_U16: {
            // A negative double must not be converted straight to an unsigned type, so it goes
            // through the signed one: -2 becomes the int16 -2 and then 0xFFFE.
            uint16_t x = kind == K_I16 ? (uint16_t)(int16_t)v : (uint16_t)v;
            if (swap) x = __builtin_bswap16(x);
            std::memcpy(bytes, &x, 2);
            break;
        }
        case K_I32:
        case K_U32: {
            uint32_t x = kind == K_I32 ? (uint32_t)(int32_t)v : (uint32_t)v;
            if (swap) x = __builtin_bswap32(x);
            std::memcpy(bytes, &x, 4);
            break;
        }
        case K_F32: {
            float f = (float)v;
            uint32_t x;
            std::memcpy(&x, &f, 4);
            if (swap) x = __builtin_bswap32(x);
            std::memcpy(bytes, &x, 4);
            break;
        }
        default: {
            uint64_t x;
            std::memcpy(&x, &v, 8);
            if (swap) x = __builtin_bswap64(x);
            std::memcpy(bytes, &x, 8);
            break;
        }
    }
    p->out.append(bytes, kKindSize[kind]);
}

// Brings a value into an integer type: truncated toward zero; a value that is
// not finite or outside the type's range fails and is replaced by the nearest
// value of the type (0 for NaN) so that the file keeps its shape.
bool toInteger(unsigned kind, double &v) {
    // NaN needs its own test, since it compares false with both limits and would slip through.
    if (std::isnan(v)) {
        v = 0;
        return false;
    }
    // Truncating before the range test lets 255.9 pass as 255 and -0.5 as 0 for a uint8, while 256
    // is replaced by 255 and reported as failed.
    double t = std::trunc(v);
    if (t < kKindMin[kind]) {
        v = kKindMin[kind];
        return false;
    }
    if (t > kKindMax[kind]) {
        v = kKindMax[kind];
        return false;
    }
    v = t;
    return true;
}

}  // namespace

// The arguments are checked before the file is opened, because fopen with "wb" empties an existing
// file at once. Afterwards come the declarations, ply_write_header, one ply_write per value, and
// ply_close.
extern "C" p_ply ply_create(const char *name, e_ply_storage_mode storage_mode,
                            p_ply_error_cb error_cb, long idata, void *pdata) {
    t_ply_ *p = new (std::nothrow) t_ply_;
    if (!p) return nullptr;
    p->writing = true;
    p->name = name ? name : "(null)";
    p->error_cb = error_cb;
    p->idata = idata;
    p->pdata = pdata;
    switch (storage_mode) {
        case PLY_BIG_ENDIAN: p->format = FMT_BIG; break;
        case PLY_LITTLE_ENDIAN: p->format = FMT_LITTLE; break;
        case PLY_ASCII: p->format = FMT_ASCII; break;
        case PLY_DEFAULT: p->format = hostIsLittle() ? FMT_LITTLE : FMT_BIG; break;
        default:
            p->error("unknown storage mode %d", (int)storage_mode);
            delete p;
            return nullptr;
    }
    if (!name) {
        p->error("no file name given");
        delete p;
        return nullptr;
    }
    p->fp = std::fopen(name, "wb");
    if (!p->fp) {
        p->error("cannot create: %s", std::strerror(errno));
        delete p;
        return nullptr;
    }
    return p;
}

extern "C" int ply_add_element(p_ply ply, const char *name, long ninstances) {
    if (!ply) return 0;
    if (!ply->writing || ply->headerWritten) {
        ply->error("cannot add element %s now", name ? name : "(null)");
        return 0;
    }
    // Also rules out a null name, which the code below relies on.
    if (!validName(name)) {
        ply->error("invalid element name '%s'", name ? name : "(null)");
        return 0;
    }
    // The same upper limit as parseCount applies, so the reader accepts every count written here.
    if (ninstances < 0 || ninstances > 2147483647L) {
        ply->error("element '%s': invalid record count %ld", name, ninstances);
        return 0;
    }
    for (const t_ply_element_ &e : ply->elements) {
        if (e.name == name) {
            ply->error("element '%s' declared twice", name);
            return 0;
        }
    }
    ply->elements.emplace_back();
    ply->elements.back().name = name;
    ply->elements.back().ninstances = ninstances;
    // Properties added from now on belong to this element, until the next one is added.
    ply->lastElement = &ply->elements.back();
    return 1;
}

namespace {

// Shared by the scalar and list calls. Only the types that fit `list` are checked and used; the
// others are fillers. Nothing is added unless every check passes.
int addProperty(t_ply_ *p, const char *name, bool list, e_ply_type type, e_ply_type ltype,
                e_ply_type vtype) {
    if (!p) return 0;
    if (!p->writing || p->headerWritten || !p->lastElement) {
        p->error("cannot add property %s %s", name ? name : "(null)",
                 p->lastElement ? "now" : "before any element");
        return 0;
    }
    t_ply_element_ &e = *p->lastElement;
    if (!validName(name)) {
        p->error("element '%s': invalid property name '%s'", e.name.c_str(), name ? name : "(null)");
        return 0;
    }
    if (list) {
        if (!validType(ltype) || !isIntegerKind(kindOf(ltype)) || !validType(vtype)) {
            p->error("element '%s' property '%s': invalid list types", e.name.c_str(), name);
            return 0;
        }
    } else if (!validType(type)) {
        p->error("element '%s' property '%s': invalid scalar type %d", e.name.c_str(), name,
                 (int)type);
        return 0;
    }
    for (const t_ply_property_ &q : e.props) {
        if (q.name == name) {
            p->error("element '%s': property '%s' declared twice", e.name.c_str(), name);
            return 0;
        }
    }
    t_ply_property_ q;
    q.name = name;
    q.list = list;
    q.element = &e;
    if (list) {
        q.type = PLY_LIST;
        q.length_type = ltype;
        q.value_type = vtype;
        q.lkind = kindOf(ltype);
        q.vkind = kindOf(vtype);
    } else {
        q.type = type;
        q.kind = kindOf(type);
    }
    e.props.push_back(std::move(q));
    return 1;
}

int addExtra(t_ply_ *p, const char *keyword, const char *text) {
    if (!p) return 0;
    if (!p->writing || p->headerWritten) {
        p->error("cannot add a %s line now", keyword);
        return 0;
    }
    if (!validText(text)) {
        p->error("a %s must be one line of text", keyword);
        return 0;
    }
    // An empty text leaves the keyword alone on its line, with no blank after it.
    p->headerExtras.push_back(std::string(keyword) + (*text ? " " : "") + text);
    return 1;
}

}  // namespace

extern "C" int ply_add_scalar_property(p_ply ply, const char *name, e_ply_type type) {
    if (type == PLY_LIST) {
        if (ply) ply->error("property '%s': a scalar property cannot be of type list",
                            name ? name : "(null)");
        return 0;
    }
    return addProperty(ply, name, false, type, PLY_UINT8, PLY_UINT8);
}

extern "C" int ply_add_list_property(p_ply ply, const char *name, e_ply_type length_type,
                                     e_ply_type value_type) {
    return addProperty(ply, name, true, PLY_LIST, length_type, value_type);
}

extern "C" int ply_add_comment(p_ply ply, const char *comment) {
    return addExtra(ply, "comment", comment);
}

extern "C" int ply_add_obj_info(p_ply ply, const char *obj_info) {
    return addExtra(ply, "obj_info", obj_info);
}

extern "C" int ply_write_header(p_ply ply) {
    if (!ply) return 0;
    if (!ply->writing || ply->headerWritten) {
        ply->error("cannot write the header now");
        return 0;
    }
    std::string &o = ply->out;
    o += "ply\nformat ";
    o += ply->format == FMT_ASCII    ? "ascii"
         : ply->format == FMT_LITTLE ? "binary_little_endian"
                                     : "binary_big_endian";
    o += " 1.0\n";
    // These lines all go right after the format line in the order they were added, even those
    // added after an element.
    for (const std::string &x : ply->headerExtras) o += x + "\n";
    for (const t_ply_element_ &e : ply->elements) {
        o += "element " + e.name + " " + std::to_string(e.ninstances) + "\n";
        for (const t_ply_property_ &q : e.props) {
            if (q.list) {
                o += std::string("property list ") + kTypeNames[q.length_type] + " " +
                     kTypeNames[q.value_type] + " " + q.name + "\n";
            } else {
                o += std::string("property ") + kTypeNames[q.type] + " " + q.name + "\n";
            }
        }
    }
    o += "end_header\n";
    // Set before the output is flushed, so a failed write does not allow a second header. From
    // here on declarations are refused.
    ply->headerWritten = true;
    flushOut(ply);
    // Puts the cursor on the first value that is really due; without it a leading element with no
    // properties would make ply_write index an empty list.
    settle(ply);
    return ply->ioFailed ? 0 : 1;
}

// Takes the values one at a time in file order, and the cursor fields tell what each one is. For a
// face "3 0 1 2" the first call writes the length and sets listLeft to 3; the next three bring it
// to 2, 1 and 0, which ends the property and, if it is the last one, the record.
extern "C" int ply_write(p_ply ply, double value) {
    if (!ply) return 0;
    if (!ply->writing || !ply->headerWritten) {
        ply->error("cannot write a value before the header");
        return 0;
    }
    if (ply->curElement >= ply->elements.size()) {
        if (!ply->overrun) ply->error("more values than the header declares");
        ply->overrun = true;
        return 0;
    }
    t_ply_element_ &e = ply->elements[ply->curElement];
    t_ply_property_ &q = e.props[ply->curProp];
    // Kept for the message, since toInteger may replace the value.
    const double original = value;
    bool ok = true;
    bool propertyDone;
    e_ply_type written;  // the type the value is written as
    if (!q.list) {
        written = q.type;
        if (isIntegerKind(q.kind)) ok = toInteger(q.kind, value);
        putValue(ply, q.kind, value);
        propertyDone = true;
    } else if (ply->listLeft < 0) {
        written = q.length_type;
        ok = toInteger(q.lkind, value);
        // A negative listLeft means that a length is still due, so a negative length must not be
        // stored there. It is written as 0 and reported.
        if (value < 0) {  // a negative length of a signed length type
            value = 0;
            ok = false;
        }
        putValue(ply, q.lkind, value);
        // Uses the corrected value, so the count expected matches the length in the file: 300 for
        // a uint8 length is written as 255, and 255 entries must follow.
        ply->listLeft = (long)value;
        // An empty list has no entries to wait for and is complete with its length.
        propertyDone = ply->listLeft == 0;
    } else {
        written = q.value_type;
        if (isIntegerKind(q.vkind)) ok = toInteger(q.vkind, value);
        putValue(ply, q.vkind, value);
        ply->listLeft--;
        propertyDone = ply->listLeft == 0;
    }
    // The replacement has been written and the cursor still moves on, so the caller can continue;
    // the call returns 0, and ply_close fails as well.
    if (!ok) {
        ply->valueFailed = true;
        ply->error("element '%s' record %ld property '%s': %g cannot be written as type %s",
                   e.name.c_str(), ply->curRecord, q.name.c_str(), original, kTypeNames[written]);
    }
    bool recordDone = false;
    if (propertyDone) {
        // Back to "length due" for the next property, which may be another list.
        ply->listLeft = -1;
        if (++ply->curProp == e.props.size()) {
            recordDone = true;
            ply->curProp = 0;
            ply->curRecord++;
        }
    }
    // Values of a record are parted by one blank and records by a line feed, so no line ends in a
    // blank.
    if (ply->format == FMT_ASCII) ply->out += recordDone ? '\n' : ' ';
    if (recordDone) settle(ply);
    if (ply->out.size() >= PLY_OUT_BLOCK) flushOut(ply);
    return ok && !ply->ioFailed ? 1 : 0;
}

// Frees the handle whatever the result. For a file being written, the result is the final word on
// whether it is complete: missing records, a failed write and replaced values all give 0. For a
// reading handle it is 1 even after a failed read, which ply_read has already told.
extern "C" int ply_close(p_ply ply) {
    if (!ply) return 0;
    int ok = 1;
    if (ply->writing) {
        if (!ply->headerWritten) {
            ply->error("closed before the header was written");
            ok = 0;
        } else if (ply->curElement < ply->elements.size()) {
            const t_ply_element_ &e = ply->elements[ply->curElement];
            ply->error("closed after %ld of %ld records of element '%s'", ply->curRecord,
                       e.ninstances, e.name.c_str());
            ok = 0;
        }
        flushOut(ply);
        // Data may still sit in the stdio buffer, so an error such as a full disk can first show
        // up here. ioFailed keeps one fault from being reported again by the steps that follow.
        if (!ply->ioFailed && std::fflush(ply->fp) != 0) {
            ply->ioFailed = true;
            ply->error("write error: %s", std::strerror(errno));
        }
        // Called even after a failure, because it also releases the stream.
        if (std::fclose(ply->fp) != 0 && !ply->ioFailed) {
            ply->ioFailed = true;
            ply->error("close error: %s", std::strerror(errno));
        }
        if (ply->ioFailed) ok = 0;
        if (ply->valueFailed && !ply->ioFailed) {
            ply->error("some values could not be written as their declared types");
            ok = 0;
        }
    } else {
        if (ply->fd >= 0) ::close(ply->fd);
        delete[] ply->buf;
    }
    delete ply;
    return ok;
}
