// The grid-axis records 65, 66 and 67: process 0 reads an axis, broadcasts
// it and builds its global arrays; each worker receives it and builds its
// global and local arrays.
#pragma once

class Data_Stream;

// Process 0, after the code byte of record 65 + axis (the loop reads the
// trailer).  unitScale is the record-4 factor of this file.
void ReadGridAxis_Connector(Data_Stream& stream, int axis, float unitScale);
// Process 0: broadcasts one axis and builds its node, centre and dual
// arrays from the widths.
void Grid_SetupAxis_Connector(float* widths, int count, int axis);

// Worker twin of ReadGridAxis_Connector.
void ReadGridAxis(int axis);
// Worker twin of Grid_SetupAxis_Connector: buffer holds at least count
// floats; count and axis are replaced by the received values (a count
// larger than the buffer, or another axis, stops the job).
void Grid_SetupAxis(float* buffer, int& count, int& axis);
