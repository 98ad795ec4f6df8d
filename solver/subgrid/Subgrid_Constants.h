// Physical constants of the sub-grid code, each named once.
//
// The sub-grid builders keep their own values: the permittivity of vacuum
// and the permeability of vacuum of the operator builders (the shell and
// fine-lattice matrices), and a slightly different permeability in the
// source vectors.  The two permeabilities differ in the eighth digit; they
// are kept as they are so that the operators and the source weights stay
// what they have always been.
#pragma once

// Permittivity of vacuum (F/m) of the operator builders.
constexpr double Subgrid_Eps0 = 8.854e-12;
// Permeability of vacuum (H/m) of the operator builders (4 pi 1e-7).
constexpr double Subgrid_Mu0Operators = 1.256637061435916e-6;
// Permeability of vacuum (H/m) of the source vectors.
constexpr double Subgrid_Mu0Sources = 1.256637016e-6;
