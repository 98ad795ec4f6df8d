/*
 * Keeps a process-wide active flag and a text log of the order in which components start and stop;
 * both calls only append log lines and flip the flag.
 */
#include "Modeller_Session.h"

namespace Modeller {

namespace {

const char* const kComponents[] = {
    "kernel",   "spline",   "constructors", "offsetting", "intersectors",    "booleans",
    "covering", "rbi",      "faceter",      "sweeping",   "warp",            "graphics bridge",
};

// The stop order is the reverse of the start order, except that the
// rule-based intersection component stops before the faceter.
const char* const kStopOrder[] = {
    "graphics bridge", "warp",         "sweeping",   "rbi",          "faceter", "covering",
    "booleans",        "intersectors", "offsetting", "constructors", "spline",  "kernel",
};

bool g_active = false;

// Built on first use, so it can be called even during static initialisation of another source
// file.
std::vector<std::string>& sessionEntries()
{
    static std::vector<std::string> entries;
    return entries;
}

void record(const char* action, const char* name)
{
    sessionEntries().push_back(std::string(action) + " " + name);
}

} // namespace

void startSession()
{
    // Starts do not nest: after two starts, a single stop ends the session.
    if (g_active)
        return;
    record("start", "base");
    record("start", "modeller");
    for (const char* component : kComponents)
        record("start", component);
    g_active = true;
}

void stopSession()
{
    if (!g_active)
        return;
    for (const char* component : kStopOrder)
        record("stop", component);
    record("stop", "modeller");
    record("stop", "base");
    g_active = false;
}

bool sessionActive()
{
    return g_active;
}

// The reference is to the live log, which is not cleared between sessions: one start and stop
// leaves 28 entries, a second pair 56.
const std::vector<std::string>& sessionLog()
{
    return sessionEntries();
}

} // namespace Modeller
