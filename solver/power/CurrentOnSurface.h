// Currents on object surfaces: the magnitude of the electric surface
// current density J = n x (H_front - H_back) at the points of a body's
// surface mesh, at chosen frequencies.
//
// Workers: one CurrentOnSurface per output of the case (also with no point
// in the subdomain), which finds the H samples in front of and behind each
// local point, runs the transform every step and sends |J| to process 0 at
// the end of a run.  Process 0: one CCurrentOnSurface_Output per output,
// which writes the mesh files, gathers the magnitudes, normalises them by
// the power the sources fed in and writes them behind the mesh.
#pragma once

class Data_Stream;

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/FloatComplex.h"
#include "sources/Excitation_Power.h"

struct SubdomainRow;

// ---- workers ----

class CurrentOnSurface {
 public:
  std::string name;
  int32_t id = 0;
  int32_t F = 0;
  std::vector<float> freqs;
  int32_t P = 0;                    // local points
  std::vector<int32_t> points;      // their places in the record's lists
  // Per H component (x, y, z) and local point: the local index triples of
  // the sample on the side the normal points to, of the one behind, and
  // whether the one behind is subtracted (1) or not (0).
  std::array<std::vector<std::array<int32_t, 3>>, 3> front, back;
  std::array<std::vector<int32_t>, 3> backFlag;
  std::vector<std::array<float, 3>> normals;
  std::array<std::vector<FloatComplex>, 3> acc;  // Jx, Jy, Jz, [f * P + p]
  std::vector<float> results;                    // |J|, [f * P + p]
  // The set-up's work space: marks of the x, y and z edges around a sample.
  int32_t marks[3][4][4][4] = {};
};

extern std::vector<std::unique_ptr<CurrentOnSurface>> CurrentOnSurface_Vector;
// The length of CurrentOnSurface_Vector.
extern int CurrentOnSurface_Count;

std::unique_ptr<CurrentOnSurface> CurrentOnSurface_Create(int32_t id, const std::string& name);
// F frequencies (Hz); the positions and normals of all the record's points
// (3 floats each, positions in the case's length unit); local: the indices
// of the points in this worker's subdomain.  A second call (a new parameter
// configuration) replaces everything but the name and the id.
void CurrentOnSurface_Setup(CurrentOnSurface& s, int F, const float* freqs, int pointCount,
                            const float* positions, const float* normals, const std::vector<int32_t>& local);
const std::string& CurrentOnSurface_Name(const CurrentOnSurface& s);
void CurrentOnSurface_Reset();
void CurrentOnSurface_Update(int step);
void CurrentOnSurface_DFT(CurrentOnSurface& s, int step);
// End-of-run results, sent to process 0 (CurrentOnSurface_Out_Connector).
void CurrentOnSurface_Out();
// Checkpoints: the workers' accumulators of every surface, process 0's
// source spectra of every output (raw blocks, in list order).  A block that
// does not match the surfaces of this job sets *why and returns false.
void CurrentOnSurface_WriteResume(Data_Stream& out);
bool CurrentOnSurface_ReadResume(Data_Stream& in, std::string* why);
void CurrentOnSurface_WriteResume_Connector(Data_Stream& out);
bool CurrentOnSurface_ReadResume_Connector(Data_Stream& in, std::string* why);
void CurrentOnSurface_Free();

// The parts of the set-up (no MPI; the tests call them directly).
// Index on the increasing coordinates c[lo..hi] for the side s of x: the
// nearest (s = 0), the lowest not below x (s > 0), the highest not above x
// (s < 0).
int CurrentOnSurface_Locate_Axis(const float* c, int lo, int hi, int s, float x);
// Local index triple of the H component c sample for a position (local
// coordinates, metres) on the side of the normal.
std::array<int32_t, 3> CurrentOnSurface_Locate_Cell(int c, const float position[3], const float normal[3]);
// The e edge of local cell (I, J, K) has a material and a conductivity
// below 1000: inside the E update range by the material map, beyond it by
// the table of CurrentOnSurface_ShareOpenEdges, which the set-up builds
// and releases (not open without it, and beyond a face that is not
// shared).
bool CurrentOnSurface_OpenEdge(int e, int I, int J, int K);
// Planes beyond a shared face whose open edges the neighbour sends: the H
// samples a worker holds lie at most one cell beyond a shared face, and
// the back-flag search around them at most one plane beyond it.
constexpr int kCurrentOnSurface_EdgeDepth = 1;
// Builds the table of open edges of the kCurrentOnSurface_EdgeDepth planes
// beyond each face shared with another worker, from that worker (neighbour
// exchanges on the worker communicator, axis by axis; every worker calls it
// at the same point).  The worker's own E planes stay in the material map:
// the table holds the shell around them only.
void CurrentOnSurface_ShareOpenEdges();
// How many planes beyond its low (side 0) or high (side 1) face along axis
// a the worker of row holds edges of: kCurrentOnSurface_EdgeDepth where a
// single neighbour lies across that face (no more than the neighbour's own
// planes beyond the shared one), 0 at the grid's ends and where none does.
int CurrentOnSurface_EdgeReach(const SubdomainRow& row, int a, int side);
// 0 when the back face of component c is joined to the front face through
// faces with open edges in the small box around the two samples, else 1.
int CurrentOnSurface_BackFlag(CurrentOnSurface& s, int c, const std::array<int32_t, 3>& front,
                              const std::array<int32_t, 3>& back);

// Global index triple of the H component c sample for a position (global
// coordinates from node 0, metres) on the side of the normal: the search of
// CurrentOnSurface_Locate_Cell on the global node and centre coordinates,
// the same on every worker.
std::array<int32_t, 3> CurrentOnSurface_Locate_GlobalCell(int c, const float position[3], const float normal[3]);
// Whether the worker of row holds the samples front and back (global) of
// component c and every edge its back-flag search reads.
bool CurrentOnSurface_Covers(const SubdomainRow& row, int c, const std::array<int32_t, 3>& front,
                             const std::array<int32_t, 3>& back);
// The points (case coordinates) that worker self samples: each point falls
// to exactly one worker, the first that holds everything it reads (so that
// its value is that of one worker), else the last whose subdomain holds it.
std::vector<int32_t> CurrentOnSurface_OwnedPoints(const float* positions, const float* normals, int P,
                                                  const std::vector<SubdomainRow>& table, int self);

// ---- process 0 ----

class CCurrentOnSurface_Output {
 public:
  CCurrentOnSurface_Output(int32_t index, const std::string& name);
  void setFrequencyCount(int n);
  void setFrequencies(int n, const float* frequencies);
  float frequency(int i) const { return frequencies[std::size_t(i)]; }
  int frequencyCountOf() const { return frequencyCount; }
  SourceSpectrumTable& spectrumArrays() { return spectra; }
  // c < 0: the case's mesh, for the files of every configuration and
  // group; c >= 0 with N, T >= 1: configuration c's new mesh, for its
  // groups' files; c >= 0 with N or T below 1: selects the file of (c, g).
  // The meshes are written by writeMeshFiles, and at once after it.
  void writeMesh(int c, int g, int N, int T, const float* positions, const float* normals,
                 const int32_t* triangles);
  // Writes the mesh part of the file of every (configuration, group), once:
  // at the first output set-up, when the groups are known.
  // Writes the mesh part of every configuration's and group's result file
  // once; the files of the runs before (firstConfig, firstGroup), which a
  // resumed job has finished, keep their results.
  void writeMeshFiles(int firstConfig = 0, int firstGroup = 0);
  // Gathers the workers' magnitudes and writes them, normalised, behind the
  // mesh of the selected file.
  void writeResults();
  // The result file of (c, g).
  std::string resultPath(int c, int g) const;

  int32_t index = 0;
  std::string name;
  int32_t configIndex = 0, groupIndex = 0;
  int32_t nodeCount = 0, triangleCount = 0;
  int32_t caseNodeCount = 0, caseTriangleCount = 0;
  int32_t frequencyCount = 0;
  std::vector<float> frequencies;
  SourceSpectrumTable spectra;
  // A mesh as its file holds it: counts, positions, normals and the three
  // corners of each triangle.
  struct Mesh {
    int32_t N = 0, T = 0;
    std::vector<float> positions, normals;
    std::vector<int32_t> corners;
  };
  Mesh caseMesh;
  std::map<int, Mesh> configMeshes;  // the configurations' own meshes
  bool meshFilesWritten = false;
  bool warnedNormaliser = false;

 private:
  void writeMeshFile(int c, int g, const Mesh& m);
};

extern std::vector<CCurrentOnSurface_Output*> CurrentOnSurface_Connector_Vector;

// The normaliser s(f) of the first F frequencies of a table: the incident
// quadruple of a plane wave, plus half of S_re M_re + M_im S_im of every
// excitation (current sources as they are, the other kinds by magnitude);
// doubled per axis with a mirror face when there is no plane wave; divided
// by the squared plane-wave amplitudes.
std::vector<float> CurrentOnSurface_Normaliser(const SourceSpectrumTable& t, int F);

// CCurrentOnSurface_Output::writeMesh(c, g, -1, -1, null, null, null).
void CurrentOnSurface_WriteMesh_Connector(CCurrentOnSurface_Output* output, int c, int g);
// writeMeshFiles on every output (the output set-up of a configuration).
void CurrentOnSurface_WriteMeshFiles_Connector(int firstConfig = 0, int firstGroup = 0);
void CurrentOnSurface_Out_Connector();
void CurrentOnSurface_Free_Connector();
// The source spectra of every output join the per-step walk (called when
// the vector or an output's frequencies change).
void CurrentOnSurface_RegisterSpectra();

class XmlWriter;
// The CurrentOnSurfaceOutputs section of the output index.
void OutputIndex_CurrentOnSurfaceOutputs(XmlWriter& writer);
