// Aperture fields of the Huygens faces: one numbering of the face samples
// of the whole box (the owner exchange of the workers with process 0) and
// the magnitude and phase maps of the tangential fields on each requested
// face, gathered on process 0 into one file per face.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "case/Case_Division.h"

// ---- workers ----
// Owner lists of the three axes (worker indices, in slab order) as
// process 0 sent them; the whole-box sample counts; the global index of
// the first and the last sample of this worker's slab per axis.
extern std::vector<int> FarField_Face_Owners[3];
extern int FarField_Face_OwnerCount[3];
extern int FarField_Face_GlobalCount[3];
extern int FarField_Face_GlobalFirst[3];
extern int FarField_Face_GlobalLast[3];
// The worker's half of the owner exchange (with FarField_Order_Face_Owners).
void FarField_SendFaceCoordinates();

// ---- process 0 ----
// A set of face-sample coordinates of one axis in which coordinates closer
// than the tolerance are one key: along x two coordinates are one key when
// |a - b| <= tol, along y and z when |a - b| < tol.  The keys stay sorted;
// every key keeps the index it was inserted with.
class FarField_CoordMap {
 public:
  void reset(float tolerance, bool inclusive);
  // The index of the key equivalent to x, or -1.
  int find(float x) const;
  // Inserts x with index when no equivalent key is present; true when it
  // did.
  bool insert(float x, int index);
  std::size_t size() const { return keys_.size(); }
  const std::vector<std::pair<float, int>>& keys() const { return keys_; }

 private:
  bool less(float a, float b) const;
  std::size_t lowerBound(float x) const;
  float tol_ = 0.0f;
  bool inclusive_ = true;
  std::vector<std::pair<float, int>> keys_;
};
extern FarField_CoordMap FarField_Coord_Maps[3];
extern float FarField_Coord_Tolerance[3];
extern int FarField_Owner_Counts[3];
extern int FarField_Sample_Totals[3];
extern int FarField_Sample_Ranges[6];

// The owners of every axis from the subdomain table and the six face flags
// of every worker: the slabs along the axis follow the row of subdomains
// through worker 0; a slab's owner is the lowest-index worker with the
// slab's high bound that holds a face spanning the axis; slabs without one
// are left out.
void FarField_OwnerLists(const std::vector<SubdomainRow>& table, const std::vector<std::array<int, 6>>& flags,
                         std::vector<int> owners[3]);
// Process 0's half of the owner exchange; the coordinate maps are built
// anew at every call.
void FarField_Order_Face_Owners();
// The aperture files of one evaluation (with Far_Aperture_Out on the
// workers); the argument (the run's step) is not used.
void Far_Aperture_Out_Connector(int step);
