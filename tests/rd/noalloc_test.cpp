// The step allocates nothing: every allocation of this process is counted,
// through the C allocator and through new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "meshgen.h"
#include "mesh/store.h"
#include "rd/rd.h"
#include "rd/threads.h"

#ifdef _OPENMP
#include <omp.h>
#endif

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
}

namespace {
std::atomic<long> allocations{0};
}

extern "C" {
void *malloc(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void *memalign(std::size_t align, std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(align, n);
}
}

namespace {

TEST(Step, AllocatesNothing) {
    struct Case {
        int side, threads, count;
    } cases[] = {{4, 1, 0}, {4, 1, 3}, {100, 1, 0}, {100, 2, 0}, {100, 2, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.threads << " " << c.count);
        if (nfaces > 0) freeStore();
        meshgen::torus(c.side, c.side);
        setStart();
        maxinitiators = c.count;
        // A fixed count: the measuring of the automatic count may change
        // the team's size, which the runtime allocates anew.
        setStepThreads(c.threads);
        updateConc();  // threads, once started, stay for later steps
        const long before = allocations.load();
        for (int k = 0; k < 20; ++k) updateConc();
        EXPECT_EQ(allocations.load(), before);
    }
    // The counting itself works.
    static int *volatile sink;
    const long before = allocations.load();
    sink = new int(3);
    delete sink;
    EXPECT_GT(allocations.load(), before);
}

}  // namespace
