// The child-process runner: how a child ended, what it wrote, its answer,
// its limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/child.h"

namespace {

ChildRequest shell(const std::string &script) {
    ChildRequest request;
    request.argv = {"/bin/sh", "-c", script};
    request.capture = true;
    return request;
}

}  // namespace

// A program's exit status or signal, its two streams apart, and its last line.
TEST(Child, ProgramStatusSignalAndStreams) {
    ChildResult r = runChild(shell("echo one; echo two; echo oops >&2; exit 3"));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status(), 3);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.output, "one\ntwo\n");
    EXPECT_EQ(r.errors, "oops\n");
    EXPECT_EQ(lastLine(r.output), "two");

    r = runChild(shell("kill -9 $$"));
    EXPECT_EQ(r.signal, 9);
    EXPECT_EQ(r.status(), 137);

    ChildRequest missing;
    missing.argv = {"/no/such/program"};
    missing.capture = true;
    missing.startFaultPrefix = "prog: ";
    r = runChild(missing);
    EXPECT_EQ(r.exitCode, 127);
    EXPECT_EQ(r.output, "prog: cannot start /no/such/program: No such file or directory\n");
}

// A function in a fork hands back more than a pipe holds; its streams are
// read at the same time, so neither stalls it.
TEST(Child, WorkAnswersThroughItsPipe) {
    const std::string big(3 << 20, 'x');
    ChildRequest request;
    request.capture = true;
    request.work = [&big](int answer) {
        std::printf("%s\n", std::string(200000, 'o').c_str());
        return writeAll(answer, big.data(), big.size()) ? 0 : 1;
    };
    const ChildResult r = runChild(request);
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.answer, big);
    EXPECT_EQ(r.output.size(), 200001u);
}

// A child past its time is killed and reported late; one past its memory
// fails its allocation instead of taking the machine's.
TEST(Child, TimeAndMemoryLimits) {
    ChildRequest request;
    request.seconds = 0.5;
    request.work = [](int) {
        for (;;) pause();
        return 0;
    };
    const ChildResult late = runChild(request);
    EXPECT_TRUE(late.late);
    EXPECT_EQ(late.signal, 9);
    EXPECT_FALSE(late.succeeded());

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the memory limit is not applied under AddressSanitizer";
#else
    ChildRequest hungry;
    hungry.memoryShare = 0.05;
    hungry.work = [](int) {
        // A tenth of the machine's memory, touched: more than the limit.
        const std::size_t bytes =
            static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 10;
        char *p = static_cast<char *>(std::malloc(bytes));
        if (p == nullptr) return 2;
        for (std::size_t k = 0; k < bytes; k += 4096) p[k] = 1;
        std::free(p);
        return 0;
    };
    EXPECT_EQ(runChild(hungry).exitCode, 2);
#endif
}

TEST(Child, LastLine) {
    const std::pair<const char *, const char *> cases[] = {
        {"", ""}, {"a", "a"}, {"a\nb\n", "b"}, {"a\nb  \n\n \n", "b"}, {"\n\n", ""}, {"x\n  y", "  y"},
    };
    for (auto [text, last] : cases) EXPECT_EQ(lastLine(text), last) << text;
}
