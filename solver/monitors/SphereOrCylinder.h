// Sphere and cylinder near-field tables (single-group runs with one worker).
//
// The surfaces are described in "spherOrCylinder.txt" in the working
// folder.  The worker samples the field on each surface, keeps a running
// DFT of its components in the surface's own coordinates and writes one
// text table "sphereOrCylinder<k>.dat" per surface at the end of the time
// loop.  Nothing is exchanged over MPI.
#pragma once

#include <array>
#include <string>
#include <vector>

// One point of a surface: (radius, phi, theta) on a sphere, (distance from
// the axis, angle, z) on a cylinder, angles in degrees; then the local cell.
struct SphereOrCylinder_Sample {
  float c0 = 0, c1 = 0, c2 = 0;
  int i = 0, j = 0, k = 0;
};

struct SphereOrCylinder_Record {
  std::vector<float> frequencies;
  float cx = 0, cy = 0, cz = 0;
  float radius = 0;
  float height = 0;
  int kind = 0;  // 0 sphere, 1 cylinder
  float angleStep = 1.0f;
  float polarStep = 1.0f;
  float axialStep = 1.0f;
  float radialStep = 1.0f;
  // Er re/im, Eth re/im, Ephi|Ez re/im, Hr re/im, Hth re/im, Hphi|Hz re/im;
  // each [frequency][sample].
  std::vector<float> tables[12];
  bool ready = false;  // sampled and every table allocated
  std::vector<SphereOrCylinder_Sample> samples;
  // Per sample: where its point lies in its cell along x, y, z (0 at the
  // lower node, 1 at the upper), the trilinear weights of the transform.
  std::vector<std::array<float, 3>> fractions;
  std::string outputName;
  float& at(int t, std::size_t f, std::size_t s) { return tables[t][f * samples.size() + s]; }
};

// The records in file order (empty when there are none).
extern std::vector<SphereOrCylinder_Record> SphereOrCylinder_Array;
extern int SphereOrCylinder_Count;

// Appends start, start + step, ... while the value is <= stop, carried in
// single precision.  Stops when an addition no longer changes the value.
void SphereOrCylinder_FrequencyList(SphereOrCylinder_Record& r, float start, float stop, float step);
// Reads a surface file into SphereOrCylinder_Array (records stored as they
// are read).  Returns 1 on success, 0 when the file cannot be opened (no
// message) and -1 on a format error (message printed, no records kept).
int SphereOrCylinder_ReadFile(const std::string& path);
// Where sample s of record r lies in its cell (grid in metres).
std::array<float, 3> SphereOrCylinder_CellFractions(const SphereOrCylinder_Record& r,
                                                    const SphereOrCylinder_Sample& s);
// Samples the surface, allocates its tables and names its output file after
// position k.  Returns 1, or 0 when a table cannot be allocated (the record
// then stays out of the transform and the writer).
int SphereOrCylinder_Init(SphereOrCylinder_Record& r, int k);
// One step of the running transform of one record.
void SphereOrCylinder_DFT(SphereOrCylinder_Record& r, int n, float*** ex, float*** ey, float*** ez,
                          float*** hx, float*** hy, float*** hz);
// Writes the table of one record.
void SphereOrCylinder_Write(const SphereOrCylinder_Record& r);

void SphereOrCylinder_ReadSpec();
void SphereOrCylinder_Update(int step, float*** ex, float*** ey, float*** ez, float*** hx,
                            float*** hy, float*** hz);
void SphereOrCylinder_Out();
void SphereOrCylinder_Free();
