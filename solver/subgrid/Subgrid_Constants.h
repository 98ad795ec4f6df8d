// Physical constants of the sub-grid code, each named once.
//
// The sub-grid builders keep their own values: the permittivity and the
// permeability of vacuum of the operator builders (the shell and
// fine-lattice matrices), kept as they are so that the operators stay what
// they have always been.  The source vectors need no constant: the current
// loops' weights arrive already in the units of the H update.
#pragma once

// Permittivity of vacuum (F/m) of the operator builders.
constexpr double Subgrid_Eps0 = 8.854e-12;
// Permeability of vacuum (H/m) of the operator builders (4 pi 1e-7).
constexpr double Subgrid_Mu0Operators = 1.256637061435916e-6;
