// Runs of the core's procedures whose console messages are not the calling
// program's report.
#ifndef ZORVIK_BRIDGE_QUIET_H
#define ZORVIK_BRIDGE_QUIET_H

#include <functional>

// Runs `work` with standard output going to a scratch file that is then
// dropped: the store's procedures print start-up's messages, which are not a
// tool's report. Standard output is flushed before and after. When no scratch
// file can be had, `work` runs with standard output as it is.
void runQuietly(const std::function<void()> &work);

#endif
