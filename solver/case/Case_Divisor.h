// The check of a case value that the solver divides by (a mode's
// normalisation, a scale): a finite number, not zero, at least the smallest
// normal single-precision number in magnitude (the fields flush smaller
// ones to 0) and at most the largest magnitude of a case value.  Either
// sign is taken.
#pragma once

#include <cstdint>

// Stops the job through the case file's refusal (the file, the field, the
// value, the record and its offset) when v is no such divisor.
void Case_CheckDivisor(int code, int64_t start, double v, const char* field, ...)
    __attribute__((format(printf, 4, 5)));
