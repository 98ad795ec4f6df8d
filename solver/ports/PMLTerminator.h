// PML-terminated port boxes on the workers.
//
// A terminated waveguide port continues its cross-section beyond the port
// plane in a small FDTD box of its own: guideCells ordinary cells and
// pmlLayers cells of convolutional PML along the port's normal axis, this
// worker's part of the cross-section across it.  The box shares one plane of
// tangential H with the main grid (half a cell on the model side of the port
// plane), absorbs the wave that leaves the model, and carries the port's
// source and its measurement.
//
// Box indices run 0 .. cellCount + 2 on every axis: E nodes 1 .. n + 1, H
// cells 1 .. n, the rest are guard layers.  Across the normal, box index 1
// is main-grid local index localStart.  Field arrays are [x][y][z] with z
// contiguous.  Aperture flags: 0 marks an edge inside the port opening,
// non-zero an edge outside it (metal on the main grid).
#pragma once

#include <cstdint>
#include <string>

class Data_Stream;
struct Conformal_Cell;
struct E_Material_Record;
struct M_Material_Record;
struct ExcitationPortRecord;
struct OutputPortRecord;

// Face kinds of a box face.
enum PMLTerminator_FaceKind : int {
  Terminator_FaceElectric = 0,
  Terminator_FaceMagnetic = 2,
  Terminator_FacePml = 4,
  Terminator_FaceNeighbour = 7,
  Terminator_FaceJoined = 9
};

struct PMLTerminator {
  std::string name;
  PMLTerminator* next = nullptr;

  int localStart[3] = {0, 0, 0}, localEnd[3] = {0, 0, 0};
  int globalStart[3] = {0, 0, 0}, globalEnd[3] = {0, 0, 0};
  int fromPort = 0;
  int normalAxis = -1;
  int direction = 0;  // 1: PML on the low normal face, model on the +n side
  int faceKind[6] = {0, 0, 0, 0, 0, 0};
  int eRange[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  int hRange[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  int pmlCells[6] = {0, 0, 0, 0, 0, 0};
  int neighbourRank[6] = {-1, -1, -1, -1, -1, -1};
  int cellCount[3] = {0, 0, 0};
  int guideCells = 20;
  int pmlLayers = 6;
  float kappaMax = 1.0f;
  float alphaMax = 0.0f;
  int32_t** apertureEdgesU = nullptr;  // [u cell][v node]
  int32_t** apertureEdgesV = nullptr;  // [u node][v cell]
  unsigned char active = 0;

  // Per-axis arrays, cellCount + 3 entries each.
  float* nodePos[3] = {};
  float* centrePos[3] = {};
  float* cellWidth[3] = {};
  float* dualWidth[3] = {};
  float* invCellWidth[3] = {};
  float* invDualWidth[3] = {};
  float* eCoef[3] = {};
  float* hCoef[3] = {};
  float* hStep[3] = {};
  float* ePsiCoef[3] = {};
  float* hPsiCoef[3] = {};
  float* eB[3] = {};
  float* hB[3] = {};
  float* eC[3] = {};
  float* hC[3] = {};

  float*** ex = nullptr;
  float*** ey = nullptr;
  float*** ez = nullptr;
  float*** hx = nullptr;
  float*** hy = nullptr;
  float*** hz = nullptr;
  // Per face the two tangential components ordered by axis letter;
  // pmlCells[face] + 1 layers along the face normal.
  float*** ePsi[6][2] = {};
  float*** hPsi[6][2] = {};
  // Halo planes [axis][component of the pair], whole planes with guards.
  float* haloSendLow[3][2] = {};
  float* haloSendHigh[3][2] = {};
  float* haloRecvLow[3][2] = {};
  float* haloRecvHigh[3][2] = {};
  E_Material_Record**** eCellMap = nullptr;
  M_Material_Record**** hCellMap = nullptr;
  // Conformal H cells of the model's cell layer next to the port plane,
  // copied from the main list with their indices made box indices.  Per
  // component (Hx, Hy, Hz) conformalPrev holds each corrected position's H
  // of the last step, conformalCount values of it.
  int conformalCount[3] = {0, 0, 0};
  float* conformalPrev[3] = {};
  Conformal_Cell* conformalHead = nullptr;
  Conformal_Cell* conformalTail = nullptr;

  int sourceOffset = 5;
  int probeOffset = 5;
  ExcitationPortRecord* excitationPort = nullptr;
  OutputPortRecord* outputPort = nullptr;

  PMLTerminator() = default;
  ~PMLTerminator();
  PMLTerminator(const PMLTerminator&) = delete;
  PMLTerminator& operator=(const PMLTerminator&) = delete;

  // ---- set-up ----
  void setRange(int gx0, int gy0, int gz0, int gx1, int gy1, int gz1);
  // Transverse faces on a magnetic-wall or neighbour face of this worker
  // (the box bound on the worker's first or last local node) take that
  // kind; every other face is an electric wall.
  void setFaceKinds(int lx0, int lx1, int ly0, int ly1, int lz0, int lz1, const int* kinds,
                    const int* neighbours);
  void allocateMem(int lx0, int ly0, int lz0, int lx1, int ly1, int lz1, bool direction);
  void setupCoefficients();
  // mask U: (nU) x (nV + 1) flags, mask V: (nU + 1) x nV flags.
  void setApertureMask(int32_t* const* maskU, int32_t* const* maskV);
  void setActive(unsigned char flag) { active = flag; }
  void setOutputPort(OutputPortRecord* port);
  void setExcitationPort(ExcitationPortRecord* port) { excitationPort = port; }
  void freeMem();
  // Copies the main grid's conformal cells of the model-side cell layer
  // that lie in the opening (the old copies are dropped) and sizes the
  // conformal buffers, zeroed.
  void linkConformal();
  // Drops the conformal copies and their buffers.
  void freeConformal();

  // Box size helpers.
  int dim(int a) const { return cellCount[a] + 3; }
  std::size_t fieldValues() const { return std::size_t(dim(0)) * std::size_t(dim(1)) * std::size_t(dim(2)); }
  // Values of a CPML auxiliary array of a face.
  std::size_t psiValues(int face) const;
  // Index of the port plane in the box along the normal for an offset of
  // cells counted from the absorbing end.
  int planeFromPml(int cells) const;

  // ---- the step ----
  // driveSource: the attached excitation port's group is the active one.
  void update(int step, bool driveSource);
  void loadInterfaceFace(int face);
  // Conformal H of the positions nearest the interface (and of the shared
  // plane, in both grids), without magnetic materials.
  void updateInterfaceH();
  void exchangeHalo();
  void updateHx();
  void updateHy();
  void updateHz();
  void updateE();
  void updatePMLHx(int face);
  void updatePMLHy(int face);
  void updatePMLHz(int face);
  void updatePMLEx(int face);
  void updatePMLEy(int face);
  void updatePMLEz(int face);
  void applyPMC(int face);
  void applyPEC(int face);

  // ---- port source and power (component 0..5: Ex .. Hz) ----
  void portSource(int component, int step);
  void Hx_Port_Excitation(int step) { portSource(3, step); }
  void Hy_Port_Excitation(int step) { portSource(4, step); }
  void Hz_Port_Excitation(int step) { portSource(5, step); }
  void Ex_Port_Excitation(int step) { portSource(0, step); }
  void Ey_Port_Excitation(int step) { portSource(1, step); }
  void Ez_Port_Excitation(int step) { portSource(2, step); }
  // This worker's share of the source-power integral of one component on
  // the box's source plane, before the window factor.
  float portPower(int component) const;

  // ---- measurement on the box's measuring plane ----
  int measurePlane() const;
  // The measuring plane's offset from the absorbing end, in cells: behind
  // the source plane of a driven box, from the PML's edge otherwise.
  int measureCells(bool driven) const;
  // Unnormalised modal sums of the attached output port (I, V, dI, dV per
  // mode, each added to), this worker's share.
  void modalVoltageCurrent(double* V, double* dV, double* I, double* dI) const;
  // The attached output port's path voltage (E along its voltage path) and
  // loop current (the negated loop sum of H) on the measuring plane, this
  // worker's share, without the window factor; both 0 when no output port
  // is attached or the box is inactive.  The path's and the loop's
  // coordinates along the normal are taken relative to the loop plane:
  // the loop's two H planes become the cells on either side of the
  // measuring plane.
  void pathVoltageCurrent(int step, float* V, float* I) const;

 private:
  void updatePML(int component, int face);
  void updateH(int component);
};

extern PMLTerminator* PMLTerminator_List;

// Appends at the end of PMLTerminator_List.
void PMLTerminator_Append(PMLTerminator* box);
// Replaces the box of the same name (same place in the list); false when no
// box has the name (the new box is then not listed).
bool PMLTerminator_Replace(PMLTerminator* box);
// Every box of the list, in list order; inactive boxes return at once.
void PMLTerminator_UpdateAll(int step, int groupId);
// Cell maps and conformal cells of every active box from the main grid's
// cell layer next to the port plane.
void PMLTerminator_LinkMaterial();
// Zeroes every box's fields, CPML auxiliary arrays and conformal buffers
// (start of a run).
void PMLTerminator_ResetAll();
// Raw save and restore of every active box in list order.  The reader
// refuses a short or foreign block: false, with the reason in *why.
bool PMLTerminator_WriteResume(Data_Stream& stream);
bool PMLTerminator_ReadResume(Data_Stream& stream, std::string* why);
// Makes the main-grid port-plane edges outside each active box's opening
// perfect conductors.
void PMLTerminator_SetPortPlaneMetal();
// Deletes every box (end of the worker run).
void PMLTerminator_FreeAll();

// Cells of a port box of the default size between its measuring plane and
// the port plane it joins (box node cellCount + 1 when direction is set,
// node 1 when it is clear): direction as PMLTerminator::direction, driven
// when an excitation port drives the box, probe the measurement offset of
// the attached port (0 keeps the default).  Process 0 carries the measured
// waves back over these cells.
int PMLTerminator_MeasureDepth(int direction, bool driven, int probe);
// The largest measurement offset of a driven box of the default size whose
// derivatives stay inside the box (the plane next to the port plane).
int PMLTerminator_MaxDrivenShift();
