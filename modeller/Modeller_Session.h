#pragma once
// Start and stop of the solid modeller and its components.
//
// The kernel needs no start-up of its own; the session records which
// components were started and stopped, in which order, so that callers keep
// every modeller call inside the window between startSession() and
// stopSession().

#include <string>
#include <vector>

namespace Modeller {

// Starts the base, the modeller and then the components kernel, spline,
// constructors, offsetting, intersectors, booleans, covering, rbi, faceter,
// sweeping, warp and graphics bridge, in this order. Calling it while a
// session is open does nothing.
void startSession();

// Stops the components (graphics bridge, warp, sweeping, rbi, faceter,
// covering, booleans, intersectors, offsetting, constructors, spline,
// kernel), then the modeller and the base. Does nothing without an open
// session.
void stopSession();

// True between startSession() and stopSession().
bool sessionActive();

// Every start and stop of the process so far, in order: "start <name>" and
// "stop <name>".
const std::vector<std::string>& sessionLog();

} // namespace Modeller
