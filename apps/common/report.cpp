/*
 * Both public functions pass their variadic values to one helper that prints into a fixed buffer
 * and returns a string.
 */
#include "common/report.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string formatted(const char *format, va_list args) {
    char line[1024];
    // A longer text is cut and still ends in a null.
    std::vsnprintf(line, sizeof line, format, args);
    return line;
}

}  // namespace

std::string formatLine(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatted(format, args);
    va_end(args);
    return text;
}

void appendLine(std::string &report, const char *format, ...) {
    va_list args;
    va_start(args, format);
    report += formatted(format, args);
    va_end(args);
}
