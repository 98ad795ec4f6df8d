// Periodic faces of the x and y axes: the two images of a periodic node
// plane (the first plane of the axis, seen by the first worker along it,
// and the last plane, seen by the last worker) are one plane of the grid.
// Run once after the case is received, in periodic mode only; z faces are
// left alone.
#pragma once

struct E_Material_Record;
struct M_Material_Record;

// Every edge on a periodic plane takes the average material of all its
// images where it differs from it by more than 1e-4 relative.  Collective
// over the workers: every worker calls it, with or without periodic faces.
void PBC_AverageFaceMaterials();
// The dual width at a periodic plane spans the last cell of the axis and
// the first: it becomes the mean of the two widths.
void PBC_FixDualSizes();

// Relocates component c of the cell's record to (eps_r, sigma) (mu_r,
// sigma_m) when the present values differ by more than tol relative;
// returns the cell's record after the call.
E_Material_Record* E_Material_ReplaceIfDiffers(int i, int j, int k, int c, float eps_r, float sigma,
                                               float tol);
M_Material_Record* M_Material_ReplaceIfDiffers(int i, int j, int k, int c, float mu_r,
                                               float sigma_m, float tol);
