/*
 * Redirection happens at descriptor level, so stdio's buffer is flushed before each switch;
 * otherwise text held there would come out on the wrong side.
 */
#include "bridge/quiet.h"

#include <cstdio>

#include <unistd.h>

void runQuietly(const std::function<void()> &work) {
    std::fflush(stdout);
    std::FILE *scratch = std::tmpfile();
    const int saved = dup(STDOUT_FILENO);
    const bool moved = scratch != nullptr && saved >= 0 && dup2(fileno(scratch), STDOUT_FILENO) >= 0;
    work();
    std::fflush(stdout);
    if (moved) dup2(saved, STDOUT_FILENO);
    if (saved >= 0) close(saved);
    if (scratch != nullptr) std::fclose(scratch);
}
