/*
 * Gives every field DFT call an empty body, without any state.
 */
#include "Field_DFT.h"

void Field_DFT_Open_Temp_File() {}
void Field_DFT_CloseTempFile() {}
void Field_DFT_Reset() {}
void Field_DFT_Free() {}
void Field_DFT_Ship() {}

