// Whole-domain field DFT of a worker and its temporary file.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void Field_DFT_Open_Temp_File();
void Field_DFT_CloseTempFile();
void Field_DFT_Reset();
void Field_DFT_Free();
void Field_DFT_Ship();
