// The stripe reaction-diffusion model, its run control and the pattern export.
#ifndef ZORVIK_RD_H
#define ZORVIK_RD_H

// ---- Model parameters (32-bit floats, fixed after start-up) ----
extern float p1, p2, p3, Dg, Ds;   // from the parameter file; defaults 0.04 0.06 0.04 0.05 0.2
extern float speed;                // time step, 1.0
extern float g1rand;               // width of BETA, 0.02
extern float kg, kr, ks;           // derived by setStart

// ---- Run control (chosen by the start-up sequence) ----
// The initiator table's size: the most cells a run holds, whatever is asked.
constexpr int kInitiatorSlots = 10;
extern int runningRD;        // nonzero: one step per idle turn
extern int maxinitiators;    // requested initiator cells; 0 or less: random mode
extern int initiatorindex;   // initiator cells chosen so far
extern int initiators[kInitiatorSlots];  // the chosen cells, in order of choice

// The model's pseudo-random generator: 0 to 32767, the same sequence every run.
int zrand();

// Holds `cell` as the next initiator: appends it to `initiators`, advances
// `initiatorindex` and sets the cell's `g1` and `activator` to 255 (white) or
// 0 (black). The caller says so and checks that the cell is in range and a
// slot is free. The mouse's pick and zorvik-batch's -i both hold cells here.
void holdCell(int cell, bool white);

// Homogeneous steady state, BETA (one draw per cell, in cell order) and the
// derived rates kg, kr, ks.
void setStart();

// The levels every cell starts from: g (both activators and both s-species)
// = p2 / (2 p1) and r = 0.02 g^3 / p2, as setStart stores them. Not finite
// (or r zero) when p1 or p2 is 0: the first step is then not finite either.
void startLevels(float &g, float &rr);

// One explicit step over all cells, initiator cells held: the rates of every
// cell from the concentrations at the start of the step, then the update of
// every cell but the first maxinitiators (at most 10) entries of initiators,
// then activator = g1 everywhere. g1 and g2 diffuse with `gdiffusion` when the
// file carried activator weights, s1 and s2 always with `diffusion`. Formulas
// are evaluated in long double and rounded to float when stored. Large meshes are shared among the OpenMP
// threads; the result is the same bit for bit on any number of them. Allocates
// nothing.
void updateConc();

// Asks for a file name on the console (the next whitespace-delimited word of
// standard input, of any length; what follows it stays for the next read) and
// writes the mesh path and every cell's level ("%f") to it. An existing file
// is replaced whole or left as it was. A name that is the same file as the
// mesh (`filename`) or the augmented mesh file (`nbsfile`), by any spelling or
// link, writes nothing and says so on one line: "Not exported: <name> is the
// mesh of this run; name another file." End of input before a name: one line
// saying nothing was exported. A write or close error is reported on the line
// that would end with "Done".
void outputConc();

// Writes the same file as outputConc to `path`, without the console dialogue
// and its messages; returns 0, or the number (errno) of the error that stopped
// it, in which case an existing file is left as it was.
int writeConc(const char *path);

// The idle callback: a step when running, then a redraw request. Lives in the
// window-side library (it needs GLUT).
void update();

#endif
