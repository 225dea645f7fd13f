// The application shell: the command line, the parameters and the start-up
// sequence with its console dialogue.
#ifndef ZORVIK_SHELL_H
#define ZORVIK_SHELL_H

// Prints the usage text.
void printUsage();

// Steps 2 to 4 of the entry: sets `filename` from argument 1, reads the
// parameter file when argument 2 is the option, and echoes the parameters.
void readParameters(int argc, char **argv);

// The mesh load of start-up: readPLY, unless the program sets another before
// init() or runBatch() (both programs set the loader that also imports other
// formats, which this library does not depend on).
extern void (*loadMesh)();

// The start-up sequence: drawing state, mesh load, lighting, the missing-data
// branch, the model's initial state, the controls text and the initiator-count
// prompt, which chooses random or selection mode.
void init();

#endif
