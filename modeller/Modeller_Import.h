#pragma once
// Bodies made elsewhere: read from OpenCASCADE's BREP text or from a STEP
// file, both held in memory (no file is written to read them).

#include "Modeller_Entity.h"
#include "Modeller_Outcome.h"

#include <string>

namespace Modeller {

enum class BodyFormat { Unknown, Brep, Step };

// The format of a body text, by its content: "CASCADE Topology" starts a
// BREP text (also after the "DBRep_DrawableShape" line that OpenCASCADE's
// BREP files carry first) and "ISO-10303-21" a STEP file (leading white
// space and a byte order mark are passed over).
BodyFormat bodyFormatOf(const std::string &text);

// Reads the body of a BREP or STEP text. millimetresPerUnit is the length
// of one unit of the body in millimetres: 1 for STEP, whose reader gives
// millimetres whatever the file's own unit; 0 for BREP, which records no
// unit. Fails for any other format, a text that does not parse, one that
// holds no geometry, or a BREP text that is not whole (cut short: a table
// header, a shape record or the closing shape reference missing), which is
// refused before OpenCASCADE's reader sees it.
Outcome readBody(const std::string &text, Body &out, double &millimetresPerUnit);

} // namespace Modeller
