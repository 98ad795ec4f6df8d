// Array allocation of the solver: three families with one failure report.
//
//  * typed family (Array_*): zeroed 1-D..3-D arrays of an element-type code;
//  * AlignedArray family: float arrays on a caller-given alignment (64 bytes
//    in this system) whose innermost rows are raised to a multiple of four
//    floats, for the four-wide kernels;
//  * NumaArray family: 1-D..3-D arrays of floats, ints, complex values and
//    bytes on the default alignment with raised innermost rows.
//
// A multi-dimensional array is a pointer table over one contiguous, zeroed
// data block, indexed [i][j][k] with k innermost.  All sizes are computed in
// size_t with overflow checks; a request whose size cannot be represented
// fails like a request the heap refuses.  On failure the caller ends the run
// with Memory_AllocationError, passing its own routine name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FloatComplex.h"

// Element-type codes of the typed family.
enum Array_ElementType : int {
  Array_Int32 = 0,     // 4 bytes
  Array_Float = 1,     // 4 bytes
  Array_Eight = 2,     // 8 bytes (doubles, single-precision complex values)
  Array_FloatLocal = 3,// 4 bytes
  Array_Byte = 4,      // 1 byte
  Array_ByteFlag = 5,  // 1 byte
  Array_Eight3D = 6    // 8 bytes, Array_Allocate3D only
};

// ---- typed family ----
// Null when the heap refuses, the size overflows or the code is unknown.
void* Array_Allocate1D(std::size_t count, int type);                         // codes 0..5
void** Array_Allocate2D(std::size_t rows, std::size_t cols, int type);       // codes 0..5
void*** Array_Allocate3D(std::size_t planes, std::size_t rows, std::size_t cols, int type);  // 0..6
void Array_Free1D(void* array);
void Array_Free2D(void** array);
void Array_Free3D(void*** array, std::size_t planes);
// Hands the pages of freed heap blocks back to the system (after a phase
// that freed many small blocks, before large arrays are allocated).
void Memory_ReturnFreedPages();

// ---- AlignedArray family (1 on success, 0 on failure) ----
// The 64 bytes before every data pointer hold the header: raw address,
// alignment, element count, raw size (four 64-bit words).
struct AlignedArray_Header {
  std::uint64_t rawAddress;
  std::uint64_t alignment;
  std::uint64_t count;
  std::uint64_t rawSize;
  std::uint64_t unused[4];
};

int AlignedArray_Allocate1D(float** out, std::size_t count, int alignment);
int AlignedArray_Allocate3D(float**** out, std::size_t planes, std::size_t rows, std::size_t cols,
                            int alignment);
int AlignedArray_AllocatePlanes(float**** out, std::size_t count, int alignment);
int AlignedArray_AllocatePointers(float*** out, std::size_t count, int alignment);
int AlignedArray_AllocateData(float** out, std::size_t count, int alignment);
void AlignedArray_Zero3D(float*** array);
void AlignedArray_Free1D(void* data);
void AlignedArray_Free3D(float*** array);
// Innermost row length of an aligned 3-D array of cols columns.
inline std::size_t AlignedArray_RowLength(std::size_t cols) { return (cols + 3) & ~std::size_t(3); }

// ---- sizes for the memory estimate ----
// Bytes that the families above take for an array of these extents: the
// pointer tables and the data (with the padded rows of the aligned family),
// without the heap's own overhead.  width is the element size in bytes.
double Array_Bytes1D(double count, double width);
double Array_Bytes3D(double planes, double rows, double cols, double width);
double AlignedArray_Bytes1D(double count);
double AlignedArray_Bytes3D(double planes, double rows, double cols);

// ---- NumaArray family ----
// alignment < 0 selects the default alignment (Platform_DefaultAlignment).
// Each allocation stores the top pointer, or null, in out.
constexpr int Platform_DefaultAlignment = 16;

void NumaArray_Allocate1D_Complex(FloatComplex** out, std::size_t count, int alignment);
void NumaArray_Allocate2D_Complex(FloatComplex*** out, std::size_t rows, std::size_t cols,
                                  int alignment);
void NumaArray_Allocate2D_Float(float*** out, std::size_t rows, std::size_t cols, int alignment);
void NumaArray_Allocate2D_Byte(unsigned char*** out, std::size_t rows, std::size_t cols,
                               int alignment);
void NumaArray_Allocate3D_Complex(FloatComplex**** out, std::size_t planes, std::size_t rows,
                                  std::size_t cols, int alignment);
void NumaArray_Allocate3D_Int(int**** out, std::size_t planes, std::size_t rows, std::size_t cols,
                              int alignment);
void NumaArray_Allocate3D_Float(float**** out, std::size_t planes, std::size_t rows,
                                std::size_t cols, int alignment);

void NumaArray_Zero3D_Float(float**** array);
void NumaArray_Zero3D_Int(int**** array);
void NumaArray_Zero3D_Complex(FloatComplex**** array);
void NumaArray_Zero2D_Complex(FloatComplex*** array);

void NumaArray_Free1D(FloatComplex** array);
void NumaArray_Free2D(float*** array);
void NumaArray_Free2D(unsigned char*** array);
void NumaArray_Free2D_Complex(FloatComplex*** array);
void NumaArray_Free3D_Int(int**** array);
void NumaArray_Free3D_Complex(FloatComplex**** array);
void NumaArray_Free3D_Float(float**** array);

// Prints "Memory Allocation Error in routine <routine>!" and ends the whole
// job with a non-zero status.  Never returns.
[[noreturn]] void Memory_AllocationError(const char* routine);

// 1 when at least one file-system entry matches path (wildcards honoured).
int File_Exists(const char* path);
// 1 when path exists or one directory level could be created there; else 0.
int Dir_EnsureExists(const char* path);
