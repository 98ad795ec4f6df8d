// Physical constants of the case builder, each written once.  Where one
// computation keeps a value of its own, that value has its own name beside
// the common one.
#pragma once

constexpr double Designer_Pi = 3.141592653589793;
constexpr double Designer_TwoPi = 6.283185307179586;

// Speed of light in vacuum (m/s): the cell-size limits, the time step of
// the validation report and the Huygens box's wavelength.
constexpr double Designer_LightSpeed = 299792458.0147872;

// Vacuum permittivity (F/m) and permeability (H/m): the loss-tangent
// conversion and the port cross-sections.
constexpr double Designer_Eps0 = 8.854817187e-12;
constexpr double Designer_Mu0 = 1.256637016e-6;
// The shorter permittivity of every pole and coefficient computation of
// the dispersive materials.
constexpr double Designer_DispersiveEps0 = 8.854e-12;
