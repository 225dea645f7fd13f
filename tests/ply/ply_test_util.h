// Helpers shared by the PLY library tests: files from bytes, an error
// collector, and a recorder of the callback stream.
#ifndef ZORVIK_PLY_TEST_UTIL_H
#define ZORVIK_PLY_TEST_UTIL_H

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "ply/ply.h"
#include "proc.h"

namespace plytest {

// Collects the messages of a handle whose pdata points at it.
struct Errors {
    std::vector<std::string> lines;
    // Joins the messages for a failure report, each ended by a newline; empty when there were
    // none.
    std::string all() const {
        std::string s;
        for (const std::string &l : lines) s += l + "\n";
        return s;
    }
};

// The user data must be an Errors, given as the last argument of ply_open, because the cast cannot
// check it. The text is copied into a string, so it need not outlive the call.
inline void collect(p_ply ply, const char *message) {
    void *pdata = nullptr;
    ply_get_ply_user_data(ply, &pdata, nullptr);
    static_cast<Errors *>(pdata)->lines.push_back(message);
}

// Binary mode and an explicit size keep NUL bytes and line ends exactly as given. An existing file
// of that name is replaced.
inline std::string writeBytes(const std::string &dir, const std::string &name,
                              const std::string &bytes) {
    std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// One callback of the read stream.
struct Event {
    std::string element, property;
    long instance, length, index;
    double value;
    // Two NaN values count as equal here, since value != value holds only for NaN. With plain == a
    // recorded stream containing a NaN would differ from an identical one.
    bool operator==(const Event &o) const {
        return element == o.element && property == o.property && instance == o.instance &&
               length == o.length && index == o.index &&
               (value == o.value || (value != value && o.value != o.value));
    }
};

// Lets GoogleTest print events when a comparison fails. It must stay in the namespace of Event to
// be found by argument-dependent lookup.
inline std::ostream &operator<<(std::ostream &os, const Event &e) {
    return os << e.element << "." << e.property << "[" << e.instance << "] len " << e.length
              << " idx " << e.index << " = " << e.value;
}

struct Recorder {
    std::vector<Event> events;
    // Negative means no limit. The event is stored before the test, so 3 leaves exactly three
    // events, and 0 acts like 1.
    long stopAfter = -1;  // return 0 from the callback once this many were seen
};

// Copies the names and numbers of one callback into an Event, so the record stays valid after the
// handle is closed. The user data must be a Recorder.
inline int recordCb(p_ply_argument arg) {
    void *pdata;
    long idata;
    ply_get_argument_user_data(arg, &pdata, &idata);
    Recorder *r = static_cast<Recorder *>(pdata);
    p_ply_element element;
    long instance;
    ply_get_argument_element(arg, &element, &instance);
    p_ply_property property;
    long length, index;
    ply_get_argument_property(arg, &property, &length, &index);
    const char *ename, *pname;
    ply_get_element_info(element, &ename, nullptr);
    ply_get_property_info(property, &pname, nullptr, nullptr, nullptr);
    r->events.push_back({ename, pname, instance, length, index, ply_get_argument_value(arg)});
    if (r->stopAfter >= 0 && (long)r->events.size() >= r->stopAfter) return 0;
    return 1;
}

// The flags are set in order, so a false body after a false header means the body was never tried.
// readAll does not clear the errors or events; use a new object for each read.
struct ReadResult {
    bool opened = false, header = false, body = false;
    Errors errors;
    Recorder rec;
};

// Reads a file registering the recorder on every property whose
// "element.property" name passes `wanted` (all when empty).
inline void readAll(const std::string &path, ReadResult &out,
                    const std::vector<std::string> &wanted = {}) {
    p_ply ply = ply_open(path.c_str(), collect, 0, &out.errors);
    out.opened = ply != nullptr;
    // Nothing to close here; the reason is already in out.errors.
    if (!ply) return;
    out.header = ply_read_header(ply) == 1;
    if (out.header) {
        // Elements and properties are known only after the header is read, and callbacks must be
        // registered before ply_read, so this walk sits between the two.
        for (p_ply_element e = ply_get_next_element(ply, nullptr); e;
             e = ply_get_next_element(ply, e)) {
            const char *ename;
            ply_get_element_info(e, &ename, nullptr);
            for (p_ply_property p = ply_get_next_property(e, nullptr); p;
                 p = ply_get_next_property(e, p)) {
                const char *pname;
                ply_get_property_info(p, &pname, nullptr, nullptr, nullptr);
                std::string full = std::string(ename) + "." + pname;
                bool take = wanted.empty();
                // The whole name has to match, for example "vertex.x"; an unknown name selects
                // nothing and raises no error.
                for (const std::string &w : wanted) take = take || w == full;
                if (take) ply_set_read_cb(ply, ename, pname, recordCb, &out.rec, 0);
            }
        }
        out.body = ply_read(ply) == 1;
    }
    // Reached after a refused header or body too, so every opened handle is closed.
    ply_close(ply);
}

}  // namespace plytest

#endif
