// Surface-current outputs of a worker.
//
// The calls keep their interfaces while the module does nothing yet.
#pragma once

void SurfaceJ_Reset();
