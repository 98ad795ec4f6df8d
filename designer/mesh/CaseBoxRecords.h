#pragma once
class Data_Stream; class QString;
class CFDTDDomain; class CFDTDHuygensBox; class CFDTDPBCRTBox; class CFDTDPlaneWave; class CFDTDPBCPlaneWave;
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
// the reason in *error (naming the record and the value), when a value does
// not fit its field or the stream fails.
bool writeBoxRecords(Data_Stream& out, const CaseBoxRecordsInput& in, QString* error);
