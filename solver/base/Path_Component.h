// Names from the case file as parts of result paths.
#pragma once

#include <string>

// A case name made safe as one component of a result path: every '/', '\\'
// and control character (< 0x20, 0x7F) becomes '_', a leading ".." becomes "__",
// an empty name becomes "_", and the result is cut to at most 255 bytes
// (never inside a UTF-8 sequence). Ordinary names come back unchanged.
std::string Path_Component(const std::string& name);
