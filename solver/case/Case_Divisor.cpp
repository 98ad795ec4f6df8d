/*
 * Tests a value that results are divided by and, if it is unfit, builds the field name and value
 * as text and hands them with the reason to Case_RefuseValue; a fit value returns with nothing
 * formatted.
 */
#include "Case_Divisor.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "Case_File.h"

void Case_CheckDivisor(int code, int64_t start, double v, const char* field, ...) {
  const char* why = nullptr;
  // Non-finite values must be caught first, because a NaN compares false in both magnitude tests
  // below and would pass.
  if (!std::isfinite(v) || v == 0.0)
    why = "not a finite number other than 0, by which the results are divided";
  else if (std::fabs(v) < double(std::numeric_limits<float>::min()))
    why = "of magnitude below the smallest normal single-precision number 1.17549e-38, by which the results are "
          "divided";
  else if (std::fabs(v) > Case_ValueBound)
    why = "above the largest magnitude 1e+20 of a case value";
  if (!why) return;
  char name[256];
  va_list args;
  va_start(args, field);
  std::vsnprintf(name, sizeof name, field, args);
  va_end(args);
  char value[48];
  if (std::isnan(v))
    std::snprintf(value, sizeof value, "nan");
  else if (std::isinf(v))
    std::snprintf(value, sizeof value, "%s", v > 0 ? "inf" : "-inf");
  else
    std::snprintf(value, sizeof value, "%g", v);
  Case_RefuseValue(code, start, value, why, "%s", name);
}
