#include "CFDTDOperationUncoverFace.h"

#include "Modeller_Topology.h"

Modeller::Outcome CFDTDOperationUncoverFace::changeFace(Modeller::Body& body, const Modeller::Face& face) const
{
    return Modeller::uncoverFace(body, face);
}
