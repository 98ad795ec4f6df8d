#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"

class ParameterTable;

// Length units: indices into g_lengthUnitScale (metres per unit).
//   0 nm, 1 um, 2 mil, 3 mm, 4 cm, 5 in, 6 ft, 7 m
constexpr int kLengthUnitCount = 8;
extern const double g_lengthUnitScale[kLengthUnitCount];
extern const char* const g_lengthUnitText[kLengthUnitCount];

// Time units: indices into g_timeUnitScale (seconds per unit).
//   0 ps, 1 ns, 2 us, 3 ms, 4 s
constexpr int kTimeUnitCount = 5;
extern const double g_timeUnitScale[kTimeUnitCount];

// Frequency units (hertz per unit): 0 Hz, 1 kHz, 2 MHz, 3 GHz, 4 THz, 5 PHz
constexpr int kFrequencyUnitCount = 6;
extern const double g_frequencyUnitScale[kFrequencyUnitCount];
extern const char* const g_frequencyUnitText[kFrequencyUnitCount];
// Current units (amperes per unit): 0 uA, 1 mA, 2 A, 3 kA
constexpr int kCurrentUnitCount = 4;
extern const double g_currentUnitScale[kCurrentUnitCount];
// Voltage units (volts per unit): 0 mV, 1 V, 2 kV, 3 MV
constexpr int kVoltageUnitCount = 4;
extern const double g_voltageUnitScale[kVoltageUnitCount];
// Resistance units (ohms per unit): 0 ohm, 1 kohm, 2 Mohm
constexpr int kResistanceUnitCount = 3;
extern const double g_resistanceUnitScale[kResistanceUnitCount];
// Capacitance units (farads per unit): 0 pF, 1 nF, 2 uF, 3 mF, 4 F
constexpr int kCapacitanceUnitCount = 5;
extern const double g_capacitanceUnitScale[kCapacitanceUnitCount];
// Inductance units (henries per unit): 0 uH, 1 mH, 2 H
constexpr int kInductanceUnitCount = 3;
extern const double g_inductanceUnitScale[kInductanceUnitCount];

// The unit in which every body is built and every length is held; 3 (mm)
// until the project's Environment element sets it.
extern int32_t g_projectLengthUnit;

// The evaluated project parameters, name -> value (names are case-sensitive).
extern QMap<QString, double> g_parameterValues;

// Expression evaluation, unit conversion and the small numeric helpers of the
// case builder. All functions are free and keep no state of their own, but
// for the count of expression evaluations.
namespace CFDTDUtility {

// Deepest nesting of operators and parentheses the evaluator follows; deeper
// texts fail to evaluate. Each operator of a chain counts one level, as if the
// text were split at its last operator and the left part split again.
constexpr int kMaxExpressionDepth = 256;

// True for a length-unit index inside the table (0 .. 7).
bool isLengthUnit(int32_t unit);

// True for an index inside the table of its quantity.
bool isTimeUnit(int32_t unit);
bool isFrequencyUnit(int32_t unit);
bool isCurrentUnit(int32_t unit);
bool isVoltageUnit(int32_t unit);
bool isResistanceUnit(int32_t unit);
bool isCapacitanceUnit(int32_t unit);
bool isInductanceUnit(int32_t unit);

// The number of entries of one of the unit tables above (g_lengthUnitScale,
// g_timeUnitScale, g_frequencyUnitScale, ...); 0 for any other pointer.
int unitTableSize(const double* table);

// x given in unit `from` of a unit table, in unit `to` of the same table:
// x * table[from] / table[to]. NaN when either index lies outside the table
// or the table is not one of the unit tables.
double convertUnit(double x, const double* table, int32_t from, int32_t to);

// Evaluates text.
// Value mode (collect false): names are looked up in map; result holds the
// value when true is returned.
// Collect mode (collect true): every name the text uses is inserted into map
// with the value 0 (entries already there stay); result is meaningless.
// allowEmpty is for the evaluator's own recursion; callers pass false.
// Grammar: '+' '-' below '*' '/' below '^' (all grouping from the left),
// function calls and parentheses; trigonometric functions in radians and, with
// a trailing 'd', in degrees.
// Memory and time grow linearly with the text. When tooDeep is given it is
// set true when the text failed because it nests (or chains operators)
// beyond kMaxExpressionDepth.
bool evaluateExpression(const QString& text, QMap<QString, double>& map, double& result,
                        bool collect, bool allowEmpty, bool* tooDeep = nullptr);

// The number of evaluateExpression calls made by the process so far.
unsigned long long expressionEvaluationCount();

// The number, or the expression evaluated against g_parameterValues when the
// text is not empty and evaluates, converted from the given length unit into
// the project unit. A unit index outside the table (of the value or of the
// project) gives NaN: the value has no defined length. An expression that
// gives no finite number is noted (ExpressionFaults) with where, the element
// and attribute it was read from (empty when not known); so is a unit index
// outside the length units, with unitWhere, the element and its unit
// attribute (nothing is noted when unitWhere is empty).
double scaledValue(double value, const QString& expression, int32_t unit, const QString& where = QString(),
                   const QString& unitWhere = QString());

// x given in unit, in the project unit (NaN for an index outside the table).
double toProjectUnit(double x, int32_t unit);
// x given in the project unit, in unit (NaN for an index outside the table).
double fromProjectUnit(double x, int32_t unit);

// x in the general format with optSavingPrecision digits followed by the unit
// text ("2.5mm"); an index outside the table adds no unit text.
QString lengthText(double x, int32_t unit);
// The name of a frequency unit ("GHz"); "(unit N)" for an index outside the
// table.
QString frequencyUnitText(int32_t unit);

// Why the entry at path is no file to read a project's data from, as the end
// of a sentence about it ("does not exist", "is a link to nothing", "is a
// FIFO, not a regular file", "is a link to a device, not a regular file");
// empty for a regular file or a link to one. Nothing is opened: opening a
// FIFO would wait for a writer, and a device never ends.
QString regularFileProblem(const QString& path);

// Extends names with every name that the value texts of the listed names use,
// directly or through other parameters. table may be null (nothing happens).
void addParameterDependencies(const ParameterTable* table, QStringList& names);

// The text with every parameter name that replacements holds replaced by its
// text, in parentheses unless that text is a single number or name, so that
// the expression keeps its value ("w*2" with w: "a+b" gives "(a+b)*2").
// Operands and function arguments are rewritten, numbers, function names,
// operators and white space stay. An empty text for unbalanced parentheses
// or a text nested beyond kMaxExpressionDepth.
QString substituteParameters(const QString& text, const QMap<QString, QString>& replacements);

// ---------------------------------------------------------------------------
// Numeric helpers

// Unit vector along axis 0, 1 or 2, +1 when x >= 0 and -1 otherwise; the zero
// vector for any other axis.
Modeller::Vec3 axisDirection(int32_t axis, double x);

// Whether the position touches the entity. With a negative tolerance the
// modeller's touch test of a vertex at the position decides; otherwise the
// position touches when its distance from the entity is below the tolerance
// (strictly). A failed modeller query answers "not touching".
bool pointTouchesEntity(const Modeller::Vec3& position, const Modeller::Entity& entity, double tolerance);

// f(parameter block, x); the solvers pass the block through unchanged.
using Equation = double (*)(const double* params, double x);

// Iteration caps of the two root finders.
constexpr int kNewtonMaxIterations = 200;
constexpr int kBisectMaxIterations = 2000;

// Newton iteration from x0 until the relative step is at most 1e-4. Returns
// the last iterate; when the iteration breaks down (NaN) or does not settle
// within kNewtonMaxIterations, *ok (when given) is set false and NaN is
// returned.
double newtonSolve(Equation f, Equation df, const double* params, double x0, bool* ok = nullptr);

// Bisection of [a, b] until the relative width is at most 1e-4; the caller
// brackets the root. Returns the last midpoint; *ok as for newtonSolve, with
// the cap kBisectMaxIterations.
double bisectSolve(Equation f, const double* params, double a, double b, bool* ok = nullptr);

// The pulse-spectrum equations solved by the waveform set-up.
double gaussianLogEquation(const double* p, double x);              // p0 x^2 + p1 - ln x
double gaussianLogEquationSlope(const double* p, double x);         // 2 p0 x - 1/x
double diffGaussianSpectrumEquation(const double* p, double x);     // x exp(-pi^2 p0^2 x^2) + p1
double modulatedGaussianPeakEquation(const double* p, double x);    // ln(x-p1) + 2 p0 x - ln(x+p1)
double modulatedGaussianSpectrumEquation(const double* p, double x);
// exp(-pi^2 p0^2 (x-p1)^2) - exp(-pi^2 p0^2 (x+p1)^2) + p2

// Bessel functions of the first kind, single precision.
float besselJ0(float x);
float besselJ1(float x);
float besselJn(int32_t n, float x);           // n >= 0
float besselJnDerivative(int32_t n, float x); // dJn/dx

} // namespace CFDTDUtility
