#include "CFDTDOperationRemoveFace.h"

#include "Modeller_Advanced.h"

Modeller::Outcome CFDTDOperationRemoveFace::changeFace(Modeller::Body& body, const Modeller::Face& face) const
{
    return Modeller::removeFace(body, face);
}
