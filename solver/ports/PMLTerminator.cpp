#include "PMLTerminator.h"

void PMLTerminator_LinkMaterial() {}
void PMLTerminator_ResetAll() {}
void PMLTerminator_UpdateAll(int) {
}
