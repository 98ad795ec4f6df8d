// Process 0's far-field writers: the input power of a frequency with its
// power and efficiency files and the TARC, the quantities of one received
// direction, and the records of the pattern cuts, the 3-D grid, the maxima
// and the cross-polarisation files.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

class Data_Stream;

// What the writers need to know of the case and the ports.
struct FarField_WriterMode {
  bool planeWave = false;   // a total-field/scattered-field plane wave excites the case
  bool sMatrix = false;     // Port_SMatrixMode
  bool hasLumped = false;   // lumped/wave-port S-parameters describe the groups
  bool hasWaveguide = false;
  bool is2D = false;
};
FarField_WriterMode FarField_CurrentMode();

// The input-power figures of one frequency.
struct FarField_PowerFigures {
  float Psrc = 0.0f, Pin = 0.0f, Ppf = 0.0f, Pdiss = 0.0f, Pnet = 0.0f, Pfwd = 0.0f, Pacc = 0.0f;
  float a = 1.0f, Einc = 0.0f, bg = 0.0f;
  int u = 0;
  double Prad = 0.0;
  // The TARC of the all-excited group of a multi-group run.
  bool tarcWritten = false;
  float tarc = 0.0f, tarcDb = 0.0f;
};

// Per-evaluation warnings: one console line per kind and evaluation.
void FarField_WarningsReset();
// A quotient whose divisor is zero (or whose result is not finite) is 0;
// the first such quotient of an evaluation prints one warning.
double FarField_SafeDivide(double num, double den);
// 10 log10(v), -50 when not finite or below -50.
float FarField_Level(double v);

// The S-parameter view the power step reads: S(group index, port, k),
// the driven port of a group index, the incident wave of an index, the
// forward power, the active-port counts.
struct FarField_PortTables {
  const std::vector<std::vector<std::vector<std::complex<float>>>>* S = nullptr;  // [g][p][k]
  const std::vector<int32_t>* drivenPort = nullptr;
  const std::vector<std::vector<std::complex<float>>>* incident = nullptr;  // [index][k]
  int portCount = 0;    // nL or nW
  std::complex<float> s(int g, int p, int k) const;
  int driven(int g) const;
  std::complex<float> inc(int i, int k) const;
};

// The ports that the normalisation tables count: the lumped/wave ports
// whose active flag is set (j) and the excited waveguide ports (i).
int FarField_ActiveLumpedPorts();
int FarField_ExcitedWaveguidePorts();

// The tables of the case: the S-parameters of the kind that describes the
// groups, the port count of the active lumped/wave ports (or of the
// excited waveguide ports).
FarField_PortTables FarField_CurrentPortTables(const FarField_WriterMode& mode);

// Solves the TARC system of m ports at frequency k: M(r, q) = S(q, r) +
// delta_rq, M x = b with b(r) = incident(drivenPort(r)), y = S x.  Returns
// false (with *info) when the solve fails; *T2 = sum |y|^2 / sum |x|^2.
bool FarField_TarcSolve(const FarField_PortTables& t, int m, int k, float* T2, int* info);

// The power step of frequency k (P_src from the source spectra, P_in,
// P_diss, P_net, P_fwd, P_acc, the TARC) for the group (id, index) of a
// run with groupCount groups; sourcePower is P_src as the source spectra
// give it, incidentSquare the plane wave's squared field.
FarField_PowerFigures FarField_PowerStep(const FarField_WriterMode& mode, const FarField_PortTables& tables, int k,
                                         float sourcePower,
                                         float incidentSquare, int groupId, int groupIndex, int groupCount,
                                         int allExcitedId);
// The source power of frequency k from the far field's source spectra
// (plane-wave term included) and the plane wave's squared field.
float FarField_SourcePower(int k, float* incidentSquare);

// The normalisation tables at their shapes (the first configuration), the
// forward power cleared (every configuration), the TARC warning re-armed
// (every evaluation).
void FarField_AllocateNormalisation();
void FarField_ClearForwardPower();
void FarField_TarcWarningsReset();

// Writes the power, efficiency and TARC records of one frequency.
void FarField_WritePowerRecords(const FarField_WriterMode& mode, const FarField_PowerFigures& p, bool tarcCall);

// The quantities of one direction.
struct FarField_DirectionValues {
  double mag[3] = {0, 0, 0};  // |Et|, |Ep|, |E|
  float N[3] = {0, 0, 0}, phase[3] = {0, 0, 0};
  float D[3] = {0, 0, 0}, Dl[3] = {0, 0, 0}, G[3] = {0, 0, 0}, Gl[3] = {0, 0, 0};
  float Gs[3] = {0, 0, 0}, Gsl[3] = {0, 0, 0}, Gf[3] = {0, 0, 0}, Gfl[3] = {0, 0, 0};
  float RCSn[3] = {0, 0, 0}, RCS[3] = {0, 0, 0};
  float delta = 0.0f, E1 = 0.0f, E2 = 0.0f;
  float D1 = 0, D2 = 0, G1 = 0, G2 = 0, Gs1 = 0, Gs2 = 0, Gf1 = 0, Gf2 = 0;
  float sense = 1.0f, AR = 0.0f, tilt = 0.0f;
};
// section: 0 constant-phi cut, 1 constant-theta cut, 2 3-D grid (the
// polarisation figures are formed in the cuts only); kf, kf2 as the
// driver forms them.
FarField_DirectionValues FarField_Quantities(const float v[4], const FarField_WriterMode& mode,
                                             const FarField_PowerFigures& p, float kf, float kf2, int section);

// Record writers (floats, big-endian).
void FarField_WriteCutRecord(Data_Stream& out, const FarField_WriterMode& mode, const FarField_DirectionValues& q);
void FarField_Write3DRecord(Data_Stream& out, const FarField_DirectionValues& q);
void FarField_Write3DGainRecord(Data_Stream& out, const FarField_WriterMode& mode, const FarField_DirectionValues& q);

// The largest values of one plane of a cut.
struct FarField_PlaneMaxima {
  float v[24];
  void reset(const FarField_WriterMode& mode);
  void raise(const FarField_WriterMode& mode, const FarField_DirectionValues& q);
  void write(Data_Stream& out, const FarField_WriterMode& mode) const;
};

// The running maxima of a frequency over every section.
struct FarField_FrequencyMaxima {
  double value[3] = {-1e30, -1e30, -1e30};
  float theta[3] = {0, 0, 0}, phi[3] = {0, 0, 0};
  double largestE = 0.0;
  void reset();
  void raise(const FarField_DirectionValues& q, float theta, float phi);
};
// The maxima files of one frequency.
void FarField_WriteMaxima(const FarField_WriterMode& mode, const FarField_PowerFigures& p,
                          const FarField_FrequencyMaxima& m, float kf, float kf2);

// The cross-polarisation samples of one frequency, per section.
struct FarField_CrossSamples {
  std::vector<float> field[3], dir[3], gain[3];
  void clear();
  void append(int section, const FarField_WriterMode& mode, const FarField_DirectionValues& q);
};
void FarField_WriteCrossPolarization(const FarField_WriterMode& mode, const FarField_PowerFigures& p,
                                     const FarField_FrequencyMaxima& m, const FarField_CrossSamples& c);
