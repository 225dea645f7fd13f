// How many threads the model's step runs on.
//
// The step's result is the same bit for bit on any number of threads, so the
// count is free to follow speed alone. The best count depends on the mesh
// (each thread needs enough cells to pay for the barrier between the two
// passes) and on what else the machine is running: on a shared machine a
// step that waits for all of 15 threads at its barrier waits for the slowest
// of them, and can run ten times slower than on one; yet with other work on
// every core, more threads than cores can win a larger share of them. So by
// default the count is found by measuring: the step tries 1, 2, 4, ...
// threads up to twice the cores (or up to OMP_NUM_THREADS when that is set)
// and one per kCellsPerThread cells, a few steps each, keeps the fastest, and
// tries again every ten seconds, as the machine's load changes.
#ifndef ZORVIK_RD_THREADS_H
#define ZORVIK_RD_THREADS_H

#include <string>

// A mesh needs at least this many cells per thread for a second thread to be
// tried; below 2 x this the step runs on one thread, outside any parallel
// region.
constexpr int kCellsPerThread = 2048;

// The most threads --threads takes.
constexpr int kMostStepThreads = 1024;

// 0: the count is chosen as above (the default); N from 1 to
// kMostStepThreads: every step runs on exactly N threads (N above 1 only for a
// mesh of at least 2 x kCellsPerThread cells; smaller ones run on one).
void setStepThreads(int n);
int stepThreadsAsked();

// The count the next step of `cells` cells runs on, and the timing of that
// step once it has run (wall seconds). The step calls both; tests drive them
// with their own timings.
int threadsForStep(int cells);
void stepTook(int threads, double seconds);

// The count the measuring has settled on for the mesh in use (1 before the
// first step, and for small meshes).
int settledStepThreads();

// Whether this process has run a step on more than one thread. A forked child
// of such a process must stay on one: the OpenMP runtime's threads do not
// survive the fork, and its first parallel region would wait for them for
// ever.
bool stepThreadsStarted();

// The value of a --threads option: "auto" (0) or a whole number from 1 to
// kMostStepThreads, in decimal digits only. Returns false for anything else,
// and threadCountFault gives the one phrase that says so.
bool threadCount(const char *text, int &n);
std::string threadCountFault(const char *text);

// Forgets what was measured: the next step starts measuring afresh. For a
// new mesh of another size, and for tests.
void resetStepThreads();

#endif
