// The application shell: the command line, the parameters and the start-up
// sequence with its console dialogue.
#ifndef ZORVIK_SHELL_H
#define ZORVIK_SHELL_H

// Prints the usage text.
void printUsage();

// Steps 2 to 4 of the entry: sets `filename` from argument 1, reads the
// parameter file when argument 2 is the option, and echoes the parameters.
void readParameters(int argc, char **argv);

// The mesh load of init(): readPLY, unless the program sets another before
// init() (the window program sets the bridge's load of every format, which
// this library must not link: the core links no geometry library).
extern void (*loadMesh)();

// The start-up after the mesh load, without the window and its prompt, in
// two halves that zorvik-batch calls with its own checks between them:
// deriveMissing gives neighbours read without weights their weights and runs
// the missing-data branch (derivations, `nbsfile` and the augmented mesh
// file); startModel sets the model's initial state and says
// "Initialisation done.". startUp runs both.
void deriveMissing();
void startModel();
void startUp();

// The start-up sequence: drawing state, mesh load, lighting, the missing-data
// branch, the model's initial state, the controls text and the initiator-count
// prompt, which chooses random or selection mode.
void init();

#endif
