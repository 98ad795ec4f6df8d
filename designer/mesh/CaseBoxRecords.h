#pragma once
class CaseStream;
class CFDTDDomain; class CFDTDHuygensBox; class CFDTDPBCRTBox; class CFDTDPlaneWave; class CFDTDPBCPlaneWave;

// What the box records of the case file are written from: the domain, the
// four boxes (after the automatic placement), the padding counts of the
// faces and the numbers of given mesh lines.
struct CaseBoxRecordsInput {
  const CFDTDDomain* domain = nullptr;
  const CFDTDHuygensBox* huygensBox = nullptr;
  const CFDTDPBCRTBox* pbcRtBox = nullptr;
  const CFDTDPlaneWave* planeWave = nullptr;
  const CFDTDPBCPlaneWave* pbcPlaneWave = nullptr;
  int padX0 = 0, padX1 = 0, padY0 = 0, padY1 = 0, padZ0 = 0, padZ1 = 0;  // padding cells after the collapsed-axis rule
  int nx = 0, ny = 0, nz = 0;                                            // given mesh lines per axis
};

// Records 50, 51, 52, 53 with their extensions, in this order.  False, with
// the stream's error naming the record and the value, when a value does
// not fit its field, a unit lies outside its table, a box is missing or the
// stream fails.
//
// Each box's cell range is written in indices of the padded grid: the
// minimum index plus the low face's padding, and (low padding + lines - 1
// - maximum index) for the upper end.  The Huygens box writes the sampling
// counts derived from its frequencies when its automatic down-sampling is
// on (the box itself is left as it is), and every count below 1 as 1.  A
// box without a direction writes phi = theta = 0.
bool writeBoxRecords(CaseStream& out, const CaseBoxRecordsInput& in);
