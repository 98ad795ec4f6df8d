/*
 * Writes the toolkit's texts to standard output; a fatal text goes to Solver_Fatal as an argument,
 * not as the format.
 */
#include "Numerics_Message.h"

#include "base/Solver_Fatal.h"

#include <cstdio>

void Numerics_Report(const char* text) {
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Numerics_ReportLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Numerics_Fatal(const char* text) { Solver_Fatal("\n%s\n", text); }
