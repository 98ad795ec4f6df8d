/*
 * Marks which edges of a port window lie outside a circle by testing the distance of both end
 * nodes from the centre. The switch binds node coordinates, centre and cell counts for the two
 * in-plane axes, and two separate loops then fill one mask per edge direction.
 */
#include "CircularAperture.h"

#include <cmath>

#include "frame/Grid.h"

void CircularApertureMask(int i0, int i1, int j0, int j1, int axis, float centreX, float centreY,
                          float centreZ, float radius, int** firstMask, int** secondMask) {
  const float* rowNodes = nullptr;
  const float* columnNodes = nullptr;
  float rowCentre = 0.0f, columnCentre = 0.0f;
  int rowCells = 0, columnCells = 0;
  switch (axis) {
    case 0:
      rowNodes = Grid_NodeY;
      columnNodes = Grid_NodeZ;
      rowCentre = centreY;
      columnCentre = centreZ;
      rowCells = Case_CellCount[1];
      columnCells = Case_CellCount[2];
      break;
    case 1:
      rowNodes = Grid_NodeZ;
      columnNodes = Grid_NodeX;
      rowCentre = centreZ;
      columnCentre = centreX;
      rowCells = Case_CellCount[2];
      columnCells = Case_CellCount[0];
      break;
    case 2:
      rowNodes = Grid_NodeX;
      columnNodes = Grid_NodeY;
      rowCentre = centreX;
      columnCentre = centreY;
      rowCells = Case_CellCount[0];
      columnCells = Case_CellCount[1];
      break;
    default:
      return;
  }
  const int count = i1 - i0, n = j1 - j0;
  const double R = static_cast<double>(radius);
  // The offsets are formed in single precision and widened before squaring, so the comparison with
  // R runs in double.
  auto distance = [](float a, float b) {
    const double da = static_cast<double>(a), db = static_cast<double>(b);
    return std::sqrt(db * db + da * da);
  };
  if (count >= 2) {
    for (int r = 0; r <= count - 2; ++r) {
      const int lower = i0 + r, upper = lower + 1;
      const float a = rowNodes[lower] - rowCentre;
      // Reusing a for the missing upper node makes the lower end decide alone. With i0 = 8, i1 =
      // 11 and rowCells = 10, the row r = 1 has lower = 9 and upper = 10, so rowNodes[10] is not
      // read.
      const float aUp = upper < rowCells ? rowNodes[upper] - rowCentre : a;
      for (int k = 0; k < n; ++k) {
        const float b = columnNodes[j0 + k] - columnCentre;
        firstMask[r][k] = distance(a, b) > R && distance(aUp, b) > R ? 1 : 0;
      }
    }
  }
  if (count >= 1 && n >= 2) {
    for (int r = 0; r < count; ++r) {
      const float a = rowNodes[i0 + r] - rowCentre;
      for (int k = 0; k <= n - 2; ++k) {
        const int lower = j0 + k, upper = lower + 1;
        const float b = columnNodes[lower] - columnCentre;
        const float bUp = upper < columnCells ? columnNodes[upper] - columnCentre : b;
        const double d = distance(a, b), dUp = distance(a, bUp);
        // Only the lower end gets the inclusive test; dUp must still exceed R strictly.
        const bool lowerOutside = axis == 0 ? d >= R : d > R;
        secondMask[r][k] = lowerOutside && dUp > R ? 1 : 0;
      }
    }
  }
}
