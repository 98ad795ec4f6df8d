#pragma once
// Absolute tolerances of the solid-modeller layer.

namespace Modeller {

// The one absolute resolution of the modeller, in model length units.
// Two points closer than this are the same point; lengths below it are zero.
constexpr double kResolution = 1.0e-8;

// Tolerance of the inside-the-domain tests made against tight boxes.
constexpr double kBoxTolerance = 1.0e-5;

} // namespace Modeller

namespace Modeller {

// Tolerance of the operations on drawings: two points closer than this are
// the same point; sewing, shape fixing and face merging join within it.
constexpr double kDrawingTolerance = 1.0e-6;

} // namespace Modeller
