#pragma once
// Calls that change or copy existing entities.

#include "Modeller_Entity.h"
#include "Modeller_Geometry.h"
#include "Modeller_Outcome.h"

namespace Modeller {

// Moves the entity in place by the transform. Rotations, reflections,
// translations and uniform scaling keep the geometry's kind; a non-uniform
// scale turns circles into ellipses and so on. Fails for a singular or
// non-finite transform, leaving the entity where it was.
Outcome transformEntity(Entity &entity, const Transform &transform);

// Independent copy of the body (new geometry, same place, same sheet flag).
Outcome copyBody(const Body &body, Body &out);

// Booleans: the blank becomes the union, the blank less the tool, or the
// common part of the two. The tool is used up (null afterwards) on success;
// on failure both stay as they were. The blank keeps its sheet flag.
Outcome unite(Body &tool, Body &blank);
Outcome subtract(Body &tool, Body &blank);
Outcome intersect(Body &tool, Body &blank);

} // namespace Modeller
