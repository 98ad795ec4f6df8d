// Byte layout of the case file (.pcf): header, record codes, trailers,
// tags and field widths.
//
// This header is shared by the solver's case reader, the test case writer
// and the case builder's writer, so it holds plain constants only and
// depends on nothing but the C++ standard library.
//
// Encoding: every multi-byte number is big-endian; floats are IEEE-754
// single precision in four bytes; a name is a u32 byte count followed by
// that many bytes (the writer always writes kNameBytes, zero padded); a
// QString is a u32 byte count (0xFFFFFFFF for a null string) followed by
// UTF-16 big-endian text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CaseRecord {

// ---- header (8 bytes) ------------------------------------------------------
constexpr char kMagic[3] = {'P', 'C', 'L'};         // case file
constexpr char kMagicPremesh[3] = {'P', 'M', 'D'};  // pre-mesh file, same layout
constexpr uint8_t kVersionMajor = 1;
constexpr uint8_t kVersionMinor = 0;
constexpr uint8_t kVersionRelease = 1;
constexpr int kHeaderBytes = 8;  // magic, three version bytes, FF FF

// (major << 8) + (minor << 4) + release; files below this are refused.
constexpr int kMinimumVersion = 257;
constexpr int Version_Value(int major, int minor, int release) {
  return (major << 8) + (minor << 4) + release;
}

// Separator and trailer byte.
constexpr uint8_t kFill = 0xFF;
// Bytes of every name field as the writer stores it, and the size of the
// broadcast buffer for a name.
constexpr int kNameBytes = 256;
// A stored QString byte count that marks a null string.
constexpr uint32_t kNullString = 0xFFFFFFFFu;

// ---- record codes ----------------------------------------------------------
enum Code : uint8_t {
  kStamp = 2,
  kWarnings = 3,
  kLengthUnit = 4,
  kSampledWaveform = 5,
  kRunSettings = 6,
  kCellCounts = 16,
  kParallelDivision = 32,
  kBoundaryFaces = 48,
  kHuygensBox = 50,
  kPbcRtBox = 51,
  kPlaneWave = 52,
  kPbcPlaneWave = 53,
  kGridAxisX = 65,
  kGridAxisY = 66,
  kGridAxisZ = 67,
  kDispersiveEMaterials = 80,
  kAnalyticWaveform = 81,
  kEMaterials = 94,
  kMMaterials = 110,
  kPortScan = 112,
  kExcitationVoltage = 113,
  kExcitationCurrent = 114,
  kExcitationPort = 115,
  kPortPmlTerminator = 116,
  kExcitationPlanar = 117,
  kOutputVoltage = 129,
  kOutputCurrent = 130,
  kOutputPort = 131,
  kFieldAtPoint = 132,
  kFieldOnLine = 136,
  kFieldOnPlane = 137,
  kFieldInBox = 138,
  kPoynting = 139,
  kSurfaceCurrent = 140,
  kCurrentOnSurface = 142,
  kLumpedElement0 = 145,
  kLumpedElement1 = 146,
  kLumpedElement2 = 147,
  kMaterialGridFiles = 174,
  kLumpedPort = 177,
  kWavePort = 178,
  kResultFrequencies = 186,
  kTdrRequest = 187,
  kSweepMarker = 192,
  kSweepBlock = 193,
  kSubgridCount = 208,
  kSubgrid = 224,
  kSubgridEnd = 239,
  kEndOfCase = 240,
};

// Who reads a record's two-byte FF FF trailer.
enum class Trailer : uint8_t {
  Loop,    // the record loop reads it after the record's fields
  Pre,     // it follows the code byte; the loop reads it before the reader
  Reader,  // the record's reader reads everything, trailer included
  None,    // the record has no trailer
};

struct RecordInfo {
  uint8_t code;
  Trailer trailer;
  const char* name;
};

// Every code a case file may hold.
constexpr RecordInfo kRecordTable[] = {
    {kStamp, Trailer::Loop, "case stamp"},
    {kWarnings, Trailer::Loop, "validation warnings"},
    {kLengthUnit, Trailer::Loop, "length unit"},
    {kSampledWaveform, Trailer::Loop, "sampled source waveform"},
    {kRunSettings, Trailer::Loop, "run settings"},
    {kCellCounts, Trailer::Loop, "cell counts"},
    {kParallelDivision, Trailer::Reader, "parallel division"},
    {kBoundaryFaces, Trailer::Loop, "boundary faces"},
    {kHuygensBox, Trailer::Reader, "Huygens box"},
    {kPbcRtBox, Trailer::Loop, "periodic reflection/transmission box"},
    {kPlaneWave, Trailer::Reader, "plane-wave source"},
    {kPbcPlaneWave, Trailer::Loop, "periodic plane wave"},
    {kGridAxisX, Trailer::Loop, "grid axis x"},
    {kGridAxisY, Trailer::Loop, "grid axis y"},
    {kGridAxisZ, Trailer::Loop, "grid axis z"},
    {kDispersiveEMaterials, Trailer::Loop, "dispersive electric materials"},
    {kAnalyticWaveform, Trailer::Loop, "analytic source waveform"},
    {kEMaterials, Trailer::Pre, "electric materials"},
    {kMMaterials, Trailer::Pre, "magnetic materials"},
    {kPortScan, Trailer::Loop, "port-scan mode"},
    {kExcitationVoltage, Trailer::Reader, "voltage excitation"},
    {kExcitationCurrent, Trailer::Reader, "current excitation"},
    {kExcitationPort, Trailer::Reader, "port excitation"},
    {kPortPmlTerminator, Trailer::Reader, "port PML terminator"},
    {kExcitationPlanar, Trailer::Reader, "planar excitation"},
    {kOutputVoltage, Trailer::Loop, "voltage output"},
    {kOutputCurrent, Trailer::Loop, "current output"},
    {kOutputPort, Trailer::Reader, "port output"},
    {kFieldAtPoint, Trailer::Reader, "field-at-point monitor"},
    {kFieldOnLine, Trailer::Loop, "field-on-line monitor"},
    {kFieldOnPlane, Trailer::Loop, "field-on-plane monitor"},
    {kFieldInBox, Trailer::Loop, "field-in-box monitor"},
    {kPoynting, Trailer::Loop, "Poynting output"},
    {kSurfaceCurrent, Trailer::Loop, "surface-current output"},
    {kCurrentOnSurface, Trailer::Reader, "current-on-surface output"},
    {kLumpedElement0, Trailer::Reader, "lumped element (resistor)"},
    {kLumpedElement1, Trailer::Reader, "lumped element (capacitor)"},
    {kLumpedElement2, Trailer::Reader, "lumped element (inductor)"},
    {kMaterialGridFiles, Trailer::Pre, "external material-grid files"},
    {kLumpedPort, Trailer::Reader, "lumped port"},
    {kWavePort, Trailer::Reader, "wave port"},
    {kResultFrequencies, Trailer::Loop, "result frequency list"},
    {kTdrRequest, Trailer::Loop, "TDR request"},
    {kSweepMarker, Trailer::None, "parameter-sweep marker"},
    {kSweepBlock, Trailer::Pre, "parameter-sweep block"},
    {kSubgridCount, Trailer::Loop, "sub-grid count"},
    {kSubgrid, Trailer::Reader, "sub-grid"},
    // The byte the case builder writes after each sub-grid; no fields.
    {kSubgridEnd, Trailer::None, "sub-grid end"},
    {kEndOfCase, Trailer::Loop, "end of case"},
};

// The table entry of a code, or null for a code the file may not hold.
constexpr const RecordInfo* Record_Find(int code) {
  for (const RecordInfo& r : kRecordTable)
    if (r.code == code) return &r;
  return nullptr;
}

// ---- sub-records and tags --------------------------------------------------
// Records 5 and 81: optional window sub-record after the trailer, 7 bytes:
// 0x7E, FF, 0x05, i8 window flag, FF, FF, FF.
constexpr uint8_t kWindowTag = 0x7E;
constexpr uint8_t kWindowKind = 0x05;
constexpr int kWindowSubRecordBytes = 7;

// Record 6: three FF after the frequency list, then sub-records
// 0x07, tag, fields, FF FF.
constexpr uint8_t kRunSubRecord = 0x07;
constexpr uint8_t kRunTagWindow = 0xFF;  // i8 window requested, i16 transit cap
constexpr uint8_t kRunTagPower = 0xFE;   // i8 power check
constexpr uint8_t kRunTagMajor = 0xFD;   // i8 major check

// Record 32: optional sub-records opened by '!'.
constexpr uint8_t kDivisionSubRecord = 0x21;
constexpr int kDivisionRowValues = 6;  // x0, x1, y0, y1, z0, z1 (u16 each)

// Records 115 and 178: sub-record 143, the output shift: i8 mode, u16
// cells, f32 length, FF FF.  A waveguide port (record 115) measures its
// waves that many cells from its source plane; its derivatives reach one
// cell to each side, so a shift below kOutShiftMinCells takes in the
// source's own fields.  A port ended in its terminator box measures
// inside the box, whose guide part holds its source 5 cells from the
// absorbing layer and 15 more cells up to the port plane: a shift above
// kOutShiftMaxTerminatedCells reaches past the box.
constexpr int kOutShiftMinCells = 2;
constexpr int kOutShiftMaxTerminatedCells = 15;

// Record 50: a 12-byte flag block, FF, six i16 box bounds, FF, three f32
// reference point, FF (written by the case builder; a reader accepts its
// absence), i8 3-D flag, 2 x 3 f32 angle ranges, FF, the phi cut (i8 flag,
// i16 n, n f32, 3 f32, FF), the theta cut (the same), the time-domain
// directions (i16 n, n x (f32 phi, f32 theta), FF), space down-sampling
// (i8, 3 f32, FF), frequencies (i16 n, n f32), FF FF; then up to two
// extensions 0x8D, 50, c, FF FF FF (cross polarisation c) and
// 0x8D, 50, 32, e, FF FF FF (output per excitation e).
constexpr uint8_t kFarFieldExtensionTag = 0x8D;
// The most angles an axis of the 3-D pattern, or the sweep of a cut, may
// hold (the solver refuses more, the case builder too).
constexpr int kFarFieldMaxAngles = 1 << 20;
// The most directions one far-field frequency may hold: every cut's angles
// and the 3-D pattern's grid together (FarField_DirectionCount), as many as
// a cut or an axis may hold alone.  The solver evaluates each direction over
// the box's faces with its own reductions over the workers (some hundreds
// to thousands of directions a second), so that a frequency of this many
// takes minutes to an hour, not years; the solver refuses more, the case
// builder too.
constexpr int64_t kFarFieldMaxDirections = int64_t(1) << 20;
constexpr uint8_t kFarFieldExtensionKind = 50;
constexpr uint8_t kFarFieldEachExcitation = 32;

// Record 51: i8 enabled, six i16 box bounds, FF, i8 Floquet orders m and n,
// i8 plane count, i8 reflection, i8 transmission, FF FF.

// Record 52: i8 enabled, six i16 box bounds, FF, f32 phi, f32 theta, FF,
// f32 E phi, f32 E theta, FF, f32 delay, FF FF; then sub-records 0x7E, tag,
// fields, FF FF: Gaussian beam (3 f32 point, FF, f32 radius; the case
// builder adds one more FF, which a reader accepts), scattered-field
// formulation (i8), direction list (i32 n, n x (f32 phi, f32 theta)).
// Record 53: the fields of record 52 up to its trailer, no sub-records.
constexpr uint8_t kPlaneWaveSubRecord = 0x7E;
constexpr uint8_t kPlaneWaveTagBeam = 0xFF;
constexpr uint8_t kPlaneWaveTagScattered = 0xFE;
constexpr uint8_t kPlaneWaveTagDirections = 0xFD;

// Record 139: after the face word and its FF FF an optional aperture
// sub-record 0x8D, FF FF, then one byte per cell of the flat face, row by
// row; its own FF FF follows.
constexpr uint8_t kPoyntingApertureTag = 141;

// Record 81: waveform types.
constexpr int kWaveTrapezoidTrain = 4;
constexpr int kWaveSine = 5;

// ---- boundary face kinds (record 48 carries 0 .. 6) ------------------------
enum FaceKind : int {
  kFacePec = 0,
  kFacePecMirror = 1,
  kFacePmc = 2,
  kFacePmcMirror = 3,
  kFaceCpml = 4,
  kFaceMur = 5,
  kFacePeriodic = 6,
  kFaceNeighbour = 7,  // set by the solver: face shared with another subdomain
  kFaceUpml = 8,       // set by the solver: PML of the uniaxial kind
  kFaceCollapsed = 9,  // set by the solver: flat axis of a 2-D case
};
constexpr int kFileFaceKindMax = 6;
constexpr int kFaceCount = 6;  // order x-, x+, y-, y+, z-, z+

// ---- field widths of the framed records ------------------------------------
// Record 16: three u16 cell counts.
// Record 48: six u8 kinds, u8 PML variant, u8 layer count, f32 kappa max,
//            f32 alpha scale, f32 2-D slab thickness.
// Records 65-67: f32 origin, n f32 widths (none on the flat axis).
// Record 240: two bytes, both FF for a proper end.

}  // namespace CaseRecord
