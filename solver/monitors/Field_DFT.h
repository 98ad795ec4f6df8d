// Whole-domain field DFT of a worker and its temporary file.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Field_in_Box.h"
#include "Field_on_Plane_Freq.h"

void Field_DFT_Open_Temp_File();
void Field_DFT_CloseTempFile();
void Field_DFT_Reset();
void Field_DFT_Free();
void Field_DFT_Ship();

// The frequency-domain box monitors are in Field_in_Box.h.
