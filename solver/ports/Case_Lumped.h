// The lumped records of the case file: lumped resistors, capacitors and
// inductors (records 145, 146, 147) and lumped ports (record 177).
// Process 0's readers and the workers' receivers sit together; the order
// of their broadcasts and messages is the protocol.
#pragma once

class Data_Stream;

// ---- records 145-147 ----
// kind 0 resistor, 1 capacitor, 2 inductor (the code minus 145).
void ReadLumpedElement_Connector(Data_Stream& stream, int kind);
void ReadLumpedElement(int kind);

// ---- record 177 ----
int ReadLumpedPort_Connector(Data_Stream& stream);
int ReadLumpedPort();

// Mirror factor of a port line x0, y0, z0, x1, y1, z1 (global nodes):
// 2 when the line runs along one axis and an end lies on a mirror face
// (kind 1 or 3) of that axis, else 1.
float LumpedPort_MirrorFactor(const int ends[6]);
