// Absorbed power and tissue mass of the cells of a box monitor, the
// partial-volume sums of an exact cube, and the mass-averaged SAR cube
// search: process 0 steers it and every worker answers with its share.
//
// Cell boxes are six 32-bit integers x0, x1, y0, y1, z0, z1 (cells
// x0 <= i < x1); cubes are six doubles in the same order.
#pragma once

#include <cstdint>

struct Field_in_Box_Freq_Node;

struct BoxCells {
  int32_t v[6] = {0, 0, 0, 0, 0, 0};  // x0, x1, y0, y1, z0, z1
  int32_t lo(int a) const { return v[2 * a]; }
  int32_t hi(int a) const { return v[2 * a + 1]; }
  bool empty() const { return !(v[0] < v[1] && v[2] < v[3] && v[4] < v[5]); }
  bool operator==(const BoxCells& o) const {
    for (int k = 0; k < 6; ++k)
      if (v[k] != o.v[k]) return false;
    return true;
  }
};

// ---- workers: per cell, local indices ----
// Edge density at or above this counts as tissue.
constexpr double kTissueDensity = 1e-5;
double Field_in_Box_Cell_Power(const Field_in_Box_Freq_Node& n, int i, int j, int k, int f);
double Field_in_Box_Cell_Mass(int i, int j, int k);
// Cell SAR: power / mass when the mass exceeds 1e-30, else 0.
double Field_in_Box_Cell_SAR(const Field_in_Box_Freq_Node& n, int i, int j, int k, int f);
double Field_in_Box_Cube_Mass(const Field_in_Box_Freq_Node& n, const BoxCells& local);
double Field_in_Box_Cube_Power(const Field_in_Box_Freq_Node& n, const BoxCells& local, int f);
// Partial-volume mass and power of an exact cube with whole-cell inner
// box I and outer box O (local) and faces in local coordinates.
double Field_in_Box_Cube_Mass_Fractional(const Field_in_Box_Freq_Node& n, const BoxCells& inner,
                                         const BoxCells& outer, const double faces[6]);
double Field_in_Box_Cube_Power_Fractional(const Field_in_Box_Freq_Node& n, const BoxCells& inner,
                                          const BoxCells& outer, const double faces[6], int f);
// This worker's part of a global cell box, in local indices; false when
// it is empty.
bool Field_in_Box_LocalPart(const BoxCells& global, BoxCells& local);
// The global faces of a cube in local coordinates (through single precision).
void Field_in_Box_LocalFaces(const double global[6], double local[6]);
// This worker's share of a cube's absorbed power (global boxes and faces).
double Field_in_Box_SAR_Cube_Power(const Field_in_Box_Freq_Node& n, const BoxCells& inner,
                                   const BoxCells& outer, const double faces[6], int f);
// The tissue extent of this worker's part of a global box: the global low
// corner (x, y, z) and high corner; the neutral corners (the cell counts,
// 0) when the part is empty.
void Field_in_Box_TissueExtentLocal(const BoxCells& global, int low[3], int high[3]);

// ---- workers: the answers (collective) ----
void Field_in_Box_Tissue_Extent(const Field_in_Box_Freq_Node& n);
void Field_in_Box_Mass_Average_SAR(const Field_in_Box_Freq_Node& n, double M, double m);

// ---- process 0: the search ----
// The questions of the search; the production exchange broadcasts them and
// sums the workers' answers, a test may answer them directly.
class BoxCubeExchange {
 public:
  virtual ~BoxCubeExchange() = default;
  // Broadcast X, then the MIN of the low corner and MAX of the high corner.
  virtual void tissueExtent(const BoxCells& X, int low[3], int high[3]) = 0;
  // Broadcast I and O, then the sums of their whole-cell masses.
  virtual void wholeMasses(const BoxCells& I, const BoxCells& O, double& mI, double& mO) = 0;
  // Broadcast I, O and the cube, then the sum of the cube's partial mass.
  virtual double cubeMass(const BoxCells& I, const BoxCells& O, const double cube[6]) = 0;
  virtual void flag(int value) = 0;
  virtual void barrier() = 0;
};
// The MPI exchange of process 0.
BoxCubeExchange& Field_in_Box_MasterExchange();

struct BoxCubeResult {
  BoxCells inner, outer;
  double cube[6] = {0, 0, 0, 0, 0, 0};
  int iterations = 0;  // grow + shrink + fine iterations taken (diagnostics)
};
// Iteration limit of each loop of the search.
constexpr int kBoxSearchLimit = 1000;
// The cube of target mass mt around centre c (grid coordinates) in the
// box (x0, x1, y0, y1, z0, z1) of total tissue mass M; rho is the density
// at the peak.  M <= mt gives the whole box without a message.
BoxCubeResult Field_in_Box_SAR_Connector(const BoxCells& box, const double c[3], double M, double rho,
                                         double mt, BoxCubeExchange& x);
