// The numerics toolkit's console messages.
//
// The toolkit's texts are its own (mostly Italian, some English); they go
// to standard output.  A refusal that the caller survives is reported and
// the operation goes on as documented at its member; a shape, size or index
// error is a programming error of the caller and ends the process through
// the solver's one fatal path.
#pragma once

// Writes a line break, the text and a line break, flushing at each line
// break.
void Numerics_Report(const char* text);

// Writes the text and a line break, and flushes.
void Numerics_ReportLine(const char* text);

// Writes a line break, the text and a line break, then ends the process
// (the whole job under MPI).  Never returns.
[[noreturn]] void Numerics_Fatal(const char* text);
