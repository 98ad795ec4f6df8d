// Per-worker material files (--distributedmat): each worker takes its
// conformal material lines from its own material data file instead of the
// lines process 0 sent.
//
// Files, beside the case (Run_ProjectPath without ".pcf"):
//   <project>.pal        parallel settings: a first line, then one line per
//                        worker, a name and six integers; the first three
//                        are the origin (lower cell indices) of the
//                        worker's line indices
//   <project>-<w>.smd    the lines of worker w: the dispersive section
//                        (u8 80, i16 n, per material three pole blocks,
//                        FF FF; read and discarded), u8 94 FF FF, the
//                        electric lines ending with u8 95 FF FF, and with
//                        magnetic materials u8 110 FF FF and the magnetic
//                        lines, ending with u8 111 or the end of the data.
// Big-endian throughout.  Electric lines: a line byte ("Q", "R", "S"),
// i16 a, i16 b, u8, then sub-records (1 material change, 2 and 4
// perfect-conductor markers, 3 end of the line followed by three bytes).
// Magnetic lines: "a", "b", "c", the same header, segment records (u8 1,
// i16 d, f32 position, u8, f32 mu, f32 sigmaM, u8) and the end code 3.
//
// A line is kept when its fixed indices lie in the worker's subdomain
// (both ends inclusive); the exchanges of the map construction fill the
// ghost layers.  A malformed file stops the run naming the file, the
// worker and the byte offset; a missing file keeps the received lines and
// says so on the console.
#pragma once

#include <cstdint>
#include <vector>

#include "Case_Material.h"

// Origin of the worker's line indices, from its line of the .pal file.
extern int Smd_Origin[3];

// Replaces the received electric lines by the worker's file lines (the
// magnetic lines of the same file are kept for LoadDistributedMMaterial).
void LoadDistributedMaterial(int w, std::vector<EdgeSegment>& segments,
                             std::vector<int32_t>& lineCounts);
// Replaces the received magnetic lines by the file's, when the electric
// loading read the file.
void LoadDistributedMMaterial(int w, std::vector<CellSegment>& segments,
                              std::vector<int32_t>& lineCounts);
