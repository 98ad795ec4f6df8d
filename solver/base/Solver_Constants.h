// Physical constants and window coefficients as the solver stores them.
//
// Each value is written here once.  Where a computation keeps a value of its
// own (single precision, rounded), that value has its own name beside the
// common one, so that every result keeps its bits.
#pragma once

// pi and its multiples, to ten digits.
constexpr double Solver_Pi = 3.141592654;
constexpr double Solver_TwoPi = 6.283185308;
constexpr double Solver_FourPi = 12.566370616;
// pi to double precision, as the port currents' half-step shift has it.
constexpr double Solver_PiDouble = 3.141592653589793;
constexpr float Solver_InvFourPiF = 0.0795774683f;  // 1 / (4 pi), the gain integral
// Degrees and radians.  57.2957802f and 0.0174532924f, also written in
// places, are the same floats.
constexpr double Solver_DegToRad = Solver_Pi / 180.0;  // 0.017453292522222223
constexpr double Solver_RadToDeg = 57.29578;
constexpr float Solver_DegToRadF = 0.017453292f;
constexpr float Solver_RadToDegF = 57.29578f;

// Vacuum permeability (H/m) and its inverse; the single-precision values
// of the plane-wave source and the material set-up.
constexpr double Solver_Mu0 = 1.256637016e-6;
constexpr double Solver_InvMu0 = 795774.7442;
constexpr float Solver_Mu0F = 1.256637e-6f;
constexpr float Solver_InvMu0F = 795774.7442f;
// Vacuum permittivity (F/m) and its inverse; the plane-wave source's single
// precision value.
constexpr double Solver_Eps0 = 8.854817187e-12;
constexpr double Solver_InvEps0 = 112932879232.0;
constexpr float Solver_Eps0F = 8.854817e-12f;
// Free-space wave impedance (ohm) and its inverse.
constexpr double Solver_Eta0 = 376.733341;
constexpr double Solver_InvEta0 = 0.002654397;

// Speed of light in vacuum (m/s): the stability limit of the time step,
// the transit time of the run set-up and the Mur faces use this value.
constexpr double Solver_LightSpeed = 2.997956e8;
// Its inverse (s/m), in double and in single precision.
constexpr double Solver_InvLightSpeed = 3.335605e-9;
constexpr float Solver_InvLightSpeedF = 3.335605e-9f;
// Half the inverse, 1 / (2c), as the periodic split fields store it.
constexpr double Solver_HalfInvLightSpeed = 1.6678025e-9;

// The Hamming-type window of the port and periodic spectra:
// a0 + a1 cos(j pi / (N + 0.5)).
constexpr double Solver_HammingA0 = 0.54;
constexpr double Solver_HammingA1 = 0.46;
