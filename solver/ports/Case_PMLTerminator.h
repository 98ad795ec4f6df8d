// Terminator descriptions: record 116 and the terminators of port records
// on process 0, and their receivers on the workers.
//
// Process 0 broadcasts a description (fifteen values) and then sends every
// worker, one after another with tags t .. t + 10 (t = worker index + 1),
// whether it holds the box and, when it does, its clipped ranges and
// aperture flags.  Every worker receives every description, also where
// the box misses it, and lists an inactive box there.
//
// Aperture flags inside the solver: 0 = edge inside the opening.  Record
// 116 marks the edges of its sheet (inside the opening) with 1; the reader
// converts them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Data_Stream;
struct PMLTerminator;
struct ExcitationPortRecord;
struct OutputPortRecord;

// ---- process 0 ----

struct TerminatorSetup {
  std::string name;
  int axis = 0;
  int direction = 0;  // 1: the model lies on the +n side of the plane
  int planeIndex = 0;
  int countU = 0, countV = 0;
  int startU = 0, startV = 0;
  int hasExtension = 0;
  int poyntingRequested = 0;
  std::vector<int32_t> edgesU;  // (countU - 1) x countV, row-major [u][v]
  std::vector<int32_t> edgesV;  // countU x (countV - 1)
  int fromPort = 0;
  int32_t edgeU(int r, int c) const { return edgesU[std::size_t(r) * std::size_t(countV) + std::size_t(c)]; }
  int32_t edgeV(int r, int c) const { return edgesV[std::size_t(r) * std::size_t(countV - 1) + std::size_t(c)]; }
};

// Reads and checks record 116 after the code byte into t (flags converted
// to 0 = inside), with its trailer and the optional "~" extension; a
// refused record stops the job with a message naming the case file.
// inList: the record stands in a configuration's list, its indices
// relative to the region's lower corner.
void readPMLTerminator_record(Data_Stream& stream, TerminatorSetup& t, bool inList = false);
// Record 116, after the code byte; reads its own trailer and the optional
// "~" extension (put back when absent).
void readPMLTerminator_connector(Data_Stream& stream);
// Per configuration: the same record, which renews the main case's
// terminator of its name (box and power box); skip reads and checks without
// sending.  A name the case's stand-alone terminators do not hold (or
// hold twice), or a power box added or taken away, stops the job.
void readOptPMLTerminator_connector(Data_Stream& stream, int config, bool skip);
// The broadcasts and the per-worker messages of one description; the Opt
// twin's power box (where it asks for one) replaces the one of its name.
void setPMLTerminator_info(const TerminatorSetup& setup);
void setOptPMLTerminator_info(const TerminatorSetup& setup);
// A port record's terminator (records 115 and 131); renewed: a
// configuration describes the port's box again (the workers replace it).  maskU, maskV: the
// tabulated port's flags (row-major [u][v], 0 = inside), ignored for
// analytic ports; shape 1 rectangular, 2 circular.
void SetupPortPMLTerminator_Connector(int analytic, int shape, int plane, int hStart, int vStart, int hCount,
                                      int vCount, int axis, int direction, const char* name,
                                      const std::vector<int32_t>& maskU, const std::vector<int32_t>& maskV,
                                      float centreX, float centreY, float centreZ, float radius,
                                      bool renewed = false);
// Process 0: whether the main case ends the port of that name in a
// terminator box (records 115 and 131).
bool Terminator_PortIsBoxed(const std::string& name);

// The part of a description that falls to worker w: participation flag and
// the clipped node ranges along u and v.
struct TerminatorPart {
  int on = 0;
  int loU = 0, hiU = 0, loV = 0, hiV = 0;
};
TerminatorPart Terminator_WorkerPart(const TerminatorSetup& setup, int w);

// ---- workers ----

// Receives one description and appends its box (active or not) to
// PMLTerminator_List; attaches the given ports.
PMLTerminator* ReadPMLTerminator(ExcitationPortRecord* excitationPort, OutputPortRecord* outputPort);
// Per configuration: the same messages; the new box replaces the box of
// the same name, and its power box the power box of that name (the old ones
// freed; a name that matches none stops the run).  With skip nothing is
// received and null is returned.
PMLTerminator* ReadOptPMLTerminator(int config, bool skip, ExcitationPortRecord* excitationPort,
                                    OutputPortRecord* outputPort);
