// Fresh files removed when the program is interrupted: while a file is being
// written beside its target (or a new file in place), its path is held here,
// and SIGINT, SIGTERM or SIGHUP that would end the process removes it first,
// so that an interrupted run leaves no hidden partial file behind. Internal to
// src/base; replace.h is the manual.
#ifndef ZORVIK_BASE_INTERRUPT_H
#define ZORVIK_BASE_INTERRUPT_H

#include <string>

// Holds `path` until releaseOnInterrupt gets the token back. Returns the
// token, or -1 when every slot is taken (the file is then not removed on an
// interruption; a program writes few files at once). The first call installs
// the handler for SIGINT, SIGTERM and SIGHUP, for each signal that is not
// ignored: when the action it replaced was the default (the process ends),
// the held files of this process are removed and the signal is raised again
// with the default action, so the process ends as it would have; when it was
// a handler of the program, that handler is called and the files are left
// for the program to finish or remove.
int removeOnInterrupt(const std::string &path);

// Lets go of the path held under `token` (-1 is ignored).
void releaseOnInterrupt(int token);

#endif
