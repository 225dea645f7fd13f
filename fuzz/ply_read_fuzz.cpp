// Fuzzes the PLY reader: any bytes as a file, read through callbacks the way
// the mesh reader uses them. Besides memory errors (ASan/UBSan) it checks the
// library's reporting rules: a failed call reports exactly one message, a
// successful one none, and every message starts with the file name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "ply/ply.h"

namespace {

std::string path;
int messages = 0;

void onError(p_ply, const char *message) {
    messages++;
    if (std::strncmp(message, path.c_str(), path.size()) != 0 || message[path.size()] != ':') {
        std::fprintf(stderr, "message without the file name: %s\n", message);
        std::abort();
    }
}

// Values land in small tables indexed by counters, as the mesh reader stores them.
float table[64][3];
long row = 0, slot = 0;

int valueCb(p_ply_argument arg) {
    void *pdata;
    long idata;
    ply_get_argument_user_data(arg, &pdata, &idata);
    p_ply_property property;
    long length, index;
    ply_get_argument_property(arg, &property, &length, &index);
    const char *name;
    e_ply_type type, ltype, vtype;
    ply_get_property_info(property, &name, &type, &ltype, &vtype);
    p_ply_element element;
    long instance;
    ply_get_argument_element(arg, &element, &instance);
    double v = ply_get_argument_value(arg);
    if (index < -1 || (index >= 0 && index >= length) || instance < 0) std::abort();
    table[row & 63][slot % 3] = (float)v;
    if (++slot == 3) {
        slot = 0;
        row++;
    }
    // Now and then stop the read from the callback.
    return !(idata == 1 && v == 7.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The input becomes an in-memory file that the library opens by name, so
    // no disk is involved (a stalled disk would look like a hang).
    static int fd = -1;
    if (fd < 0) {
        fd = memfd_create("ply-fuzz-input", 0);
        if (fd < 0) std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    if (ftruncate(fd, 0) != 0) std::abort();
    if (size > 0 && pwrite(fd, data, size, 0) != (ssize_t)size) std::abort();

    messages = 0;
    p_ply ply = ply_open(path.c_str(), onError, 0, nullptr);
    if (!ply) std::abort();  // the file exists: opening cannot fail
    int ok = ply_read_header(ply);
    if (messages != (ok ? 0 : 1)) std::abort();
    if (ok) {
        // Register some properties and leave others to be skipped; which ones
        // depends on the input so the fuzzer explores both.
        unsigned pick = size ? data[size - 1] : 0;
        int i = 0;
        for (p_ply_element e = ply_get_next_element(ply, nullptr); e;
             e = ply_get_next_element(ply, e)) {
            const char *ename;
            long n;
            ply_get_element_info(e, &ename, &n);
            for (p_ply_property p = ply_get_next_property(e, nullptr); p;
                 p = ply_get_next_property(e, p), i++) {
                const char *pname;
                ply_get_property_info(p, &pname, nullptr, nullptr, nullptr);
                if ((pick >> (i % 8)) & 1) continue;
                long got = ply_set_read_cb(ply, ename, pname, valueCb, nullptr, i % 2);
                if (got != n) std::abort();
            }
        }
        messages = 0;
        ok = ply_read(ply);
        if (messages != (ok ? 0 : 1)) std::abort();
    }
    messages = 0;
    if (ply_close(ply) != 1 || messages != 0) std::abort();
    return 0;
}
