// Physical constants as the solver stores them.
#pragma once

// Speed of light in vacuum (m/s): the stability limit of the time step,
// the transit time of the run set-up and the Mur faces use this value.
constexpr double Solver_LightSpeed = 2.997956e8;
