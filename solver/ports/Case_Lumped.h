// The lumped records of the case file: lumped resistors, capacitors and
// inductors (records 145, 146, 147), lumped ports (record 177) and wave
// ports (record 178).
// Process 0's readers and the workers' receivers sit together; the order
// of their broadcasts and messages is the protocol.
#pragma once

#include <cstdint>

class Data_Stream;

// ---- records 145-147 ----
// kind 0 resistor, 1 capacitor, 2 inductor (the code minus 145).
void ReadLumpedElement_Connector(Data_Stream& stream, int kind);
void ReadLumpedElement(int kind);
// The same records in a parameter configuration's list: the box is
// relative to the region's lower corner; skipRead reads the record and
// sends nothing.  A worker holding the element gives its edges the
// element's material, renews its inductor record and lists its name in
// Opt_ActiveNames; a worker that no longer holds an inductor drops its
// record.  The k-th record of a name is the k-th element of that name,
// counted from LumpedElement_StartConfiguration (every replay's start).
void LumpedElement_StartConfiguration();
void ReadOptLumpedElement_Connector(Data_Stream& stream, int kind, int config, bool skipRead);
void ReadOptLumpedElement(int kind, int config, bool skipRead);

// ---- record 177 ----
int ReadLumpedPort_Connector(Data_Stream& stream);
int ReadLumpedPort();
// The same record in a parameter configuration's list: the indices are
// relative to the region's lower corner; skipRead reads and checks the
// record and sends nothing.  The port must be a lumped port of the case,
// driven or passive as there and in the same group.  Every worker renews
// the port's source, voltage output, current probe and port record by
// name and gives the port's edges its resistor; process 0 takes the
// port's resistance and places into its own record.
void ReadOptLumpedPort_Connector(Data_Stream& stream, bool skipRead);
void ReadOptLumpedPort(bool skipRead);

// Mirror factor of a port line x0, y0, z0, x1, y1, z1 (global nodes):
// 2 when the line runs along one axis and an end lies on a mirror face
// (kind 1 or 3) of that axis, else 1.
float LumpedPort_MirrorFactor(const int ends[6]);

// ---- record 178 ----
void ReadWaveddPort_Connector(Data_Stream& stream);
void ReadWaveddPort();
// The same record in a parameter configuration's list, as for record 177;
// the port also keeps its source kind (voltage or current) and its
// measurement (four probes, or voltage and current), and is placed as in
// the main case (source at its plane, outputs shifted inside the grid).
void ReadOptWaveddPort_Connector(Data_Stream& stream, bool skipRead);
void ReadOptWaveddPort(bool skipRead);
// At the end of the case (process 0): a case whose ports mix four-probe
// wave ports with ports measured by voltage and current is refused, naming
// one port of each kind; no S-parameter relates the two kinds.
void WavePort_CheckProbeKinds(int64_t endOffset);

// Where a wave port measures: the port plane and the coordinates of the
// two path ends on the direction's axis move one cell (along the direction
// for an excited port, against it for a passive one), then the output
// shift n of an excited port shrinks from the record's shift cells until
// the shifted path stays inside the grid; a four-probe port also needs its
// last probe (n + 6 cells) inside.  fits is false when no shift lets the
// four probes in.  ends: x1, y1, z1, x2, y2, z2 (global nodes); a
// direction outside 1 .. 6 moves nothing.
struct WavePortPlacement {
  int plane = 0;
  int ends[6] = {0, 0, 0, 0, 0, 0};
  int shift = 0;
  bool fits = true;
};
WavePortPlacement WavePort_Place(int direction, bool excited, bool fourProbe, int plane,
                                 const int ends[6], int shiftCells, const int cells[3]);
