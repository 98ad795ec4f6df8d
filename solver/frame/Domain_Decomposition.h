// Automatic division of the global grid into box-shaped worker subdomains.
#pragma once

#include <cstdint>
#include <vector>

// The parts of an axis without PML are lowered until each holds about this
// many cells.
constexpr int Parallel_MinCells = 10;
// A part that carries a PML face holds at least this many grid cells.
constexpr int Parallel_MinPmlCells = 2;

// One subdomain in global cell indices; holds cells x0 .. x1 - 1 etc.
struct Parallel_DivisionBox {
  std::int32_t x0, y0, z0, x1, y1, z1;
};

// Divides Nx x Ny x Nz cells (PML cells not included; pml holds the PML
// cells of the faces x-, x+, y-, y+, z-, z+) among at most W workers.
// Fills boxes with px x py x pz boxes, x fastest, z slowest.
void Parallel_DecomposeDomain(int W, int Nx, int Ny, int Nz, const int pml[6],
                              std::vector<Parallel_DivisionBox>& boxes, int& px, int& py, int& pz);

// Cuts an axis of a cells into n parts (n is lowered as needed, never below
// 1); lo and hi are the PML cells of the lower and upper face.  The sizes
// always add up to a, and every part holds at least one cell (a part on a
// PML face at least Parallel_MinPmlCells when the axis allows it).
void Parallel_SplitAxis(int a, int& n, std::vector<int>& sizes, int lo, int hi);

// Index (0, 1, 2) of the smallest / largest of three; ties go to the lowest.
int Parallel_ArgMin3(int a, int b, int c);
int Parallel_ArgMax3(int a, int b, int c);
