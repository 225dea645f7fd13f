// The programs' report lines, made as printf makes them: the programs gather
// their report in a string and print it at the end, so that a refused input
// prints its one line and nothing else.
#ifndef ZORVIK_APPS_COMMON_REPORT_H
#define ZORVIK_APPS_COMMON_REPORT_H

#include <string>

// The text printf would print for `format` and its values, cut at 1023
// characters (a report line is far shorter).
std::string formatLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Appends formatLine(format, ...) to `report`.
void appendLine(std::string &report, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
