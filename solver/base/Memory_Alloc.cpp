#include "Memory_Alloc.h"

#include <glob.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "Solver_Fatal.h"

namespace {

// a * b, false when it does not fit in size_t.
bool mulSize(std::size_t a, std::size_t b, std::size_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}
bool addSize(std::size_t a, std::size_t b, std::size_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}

// Element width of a typed-family code; 0 for an unknown code.
std::size_t typedWidth(int type, bool threeD) {
  switch (type) {
    case 0:
    case 1:
    case 3:
      return 4;
    case 2:
      return 8;
    case 4:
    case 5:
      return 1;
    case 6:
      return threeD ? 8 : 0;
    default:
      return 0;
  }
}

void* zeroedBlock(std::size_t count, std::size_t width) {
  std::size_t bytes = 0;
  if (!mulSize(count, width, bytes)) return nullptr;
  return std::calloc(bytes ? bytes : 1, 1);
}

}  // namespace

// ---------------------------------------------------------------- typed

void* Array_Allocate1D(std::size_t count, int type) {
  const std::size_t w = typedWidth(type, false);
  if (w == 0) return nullptr;
  return zeroedBlock(count, w);
}

void** Array_Allocate2D(std::size_t rows, std::size_t cols, int type) {
  const std::size_t w = typedWidth(type, false);
  if (w == 0) return nullptr;
  std::size_t elements = 0;
  if (!mulSize(rows, cols, elements)) return nullptr;
  const std::size_t tableRows = rows ? rows : 1;
  void** table = static_cast<void**>(zeroedBlock(tableRows, sizeof(void*)));
  if (!table) return nullptr;
  char* data = static_cast<char*>(zeroedBlock(elements, w));
  if (!data) {
    std::free(table);
    return nullptr;
  }
  for (std::size_t i = 0; i < tableRows; ++i) table[i] = data + i * cols * w;
  return table;
}

void*** Array_Allocate3D(std::size_t planes, std::size_t rows, std::size_t cols, int type) {
  const std::size_t w = typedWidth(type, true);
  if (w == 0) return nullptr;
  std::size_t planeRows = 0, elements = 0;
  if (!mulSize(planes, rows, planeRows) || !mulSize(planeRows, cols, elements)) return nullptr;
  const std::size_t tablePlanes = planes ? planes : 1;
  const std::size_t tableRows = rows ? rows : 1;
  void*** table = static_cast<void***>(zeroedBlock(tablePlanes, sizeof(void**)));
  if (!table) return nullptr;
  for (std::size_t p = 0; p < tablePlanes; ++p) {
    table[p] = static_cast<void**>(zeroedBlock(tableRows, sizeof(void*)));
    if (!table[p]) {
      for (std::size_t q = 0; q < p; ++q) std::free(table[q]);
      std::free(table);
      return nullptr;
    }
  }
  char* data = static_cast<char*>(zeroedBlock(elements, w));
  if (!data) {
    for (std::size_t p = 0; p < tablePlanes; ++p) std::free(table[p]);
    std::free(table);
    return nullptr;
  }
  for (std::size_t p = 0; p < tablePlanes; ++p)
    for (std::size_t r = 0; r < tableRows; ++r) table[p][r] = data + ((p * rows + r) * cols) * w;
  return table;
}

void Array_Free1D(void* array) { std::free(array); }

void Array_Free2D(void** array) {
  if (!array) return;
  std::free(array[0]);
  std::free(array);
}

void Array_Free3D(void*** array, std::size_t planes) {
  if (!array) return;
  std::free(array[0][0]);
  const std::size_t tablePlanes = planes ? planes : 1;
  for (std::size_t p = 0; p < tablePlanes; ++p) std::free(array[p]);
  std::free(array);
}

// ---------------------------------------------------------------- aligned

namespace {

AlignedArray_Header* alignedHeader(const void* data) {
  return reinterpret_cast<AlignedArray_Header*>(const_cast<char*>(static_cast<const char*>(data)) -
                                                sizeof(AlignedArray_Header));
}

// One aligned block of count elements of width bytes; null on failure
// (after the messages of the failure).
void* alignedBlock(std::size_t count, std::size_t width, int alignment) {
  static_assert(sizeof(AlignedArray_Header) == 64, "the header fills the 64 bytes before the data");
  bool refused = false;
  if (alignment < static_cast<int>(width)) {
    std::puts("Align Size must be greater than each element size!");
    refused = true;
  }
  if (alignment % 16 != 0) {
    std::puts("Align Size must be multiple of 16!");
    refused = true;
  }
  std::size_t bytes = 0, size = 0;
  void* raw = nullptr;
  if (!refused && mulSize(count, width, bytes) &&
      addSize(bytes, static_cast<std::size_t>(alignment) + 64, size))
    raw = std::malloc(size);
  if (!raw) {
    std::puts("Can not allocate memory");
    std::fflush(stdout);
    return nullptr;
  }
  const std::uintptr_t a = static_cast<std::uintptr_t>(alignment);
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + 64;
  char* data = reinterpret_cast<char*>((start + a - 1) / a * a);
  AlignedArray_Header* h = alignedHeader(data);
  std::memset(h, 0, sizeof *h);
  h->rawAddress = reinterpret_cast<std::uintptr_t>(raw);
  h->alignment = static_cast<std::uint64_t>(alignment);
  h->count = count;
  h->rawSize = size;
  return data;
}

// Bytes from the data start to the end of its raw block.
std::size_t alignedBytesToEnd(const void* data) {
  const AlignedArray_Header* h = alignedHeader(data);
  return static_cast<std::size_t>(h->rawAddress + h->rawSize -
                                  reinterpret_cast<std::uintptr_t>(data));
}

}  // namespace

int AlignedArray_Allocate1D(float** out, std::size_t count, int alignment) {
  std::size_t raised = 0;
  if (!addSize(count, 3, raised)) raised = SIZE_MAX;  // refused below
  raised &= ~std::size_t(3);
  if (raised < count) {
    std::puts("Can not allocate memory");
    return 0;
  }
  void* data = alignedBlock(raised, sizeof(float), alignment);
  if (!data) return 0;
  std::memset(data, 0, raised * sizeof(float));
  *out = static_cast<float*>(data);
  return 1;
}

int AlignedArray_AllocatePlanes(float**** out, std::size_t count, int alignment) {
  *out = static_cast<float***>(alignedBlock(count, sizeof(float**), alignment));
  return *out ? 1 : 0;
}

int AlignedArray_AllocatePointers(float*** out, std::size_t count, int alignment) {
  *out = static_cast<float**>(alignedBlock(count, sizeof(float*), alignment));
  return *out ? 1 : 0;
}

int AlignedArray_AllocateData(float** out, std::size_t count, int alignment) {
  *out = static_cast<float*>(alignedBlock(count, sizeof(float), alignment));
  return *out ? 1 : 0;
}

int AlignedArray_Allocate3D(float**** out, std::size_t planes, std::size_t rows, std::size_t cols,
                            int alignment) {
  const std::size_t m = AlignedArray_RowLength(cols);
  std::size_t planeRows = 0, elements = 0;
  if (m < cols || !mulSize(planes, rows, planeRows) || !mulSize(planeRows, m, elements)) {
    std::puts("Can not allocate memory");
    return 0;
  }
  float*** planeTable = nullptr;
  float** rowTable = nullptr;
  float* data = nullptr;
  if (!AlignedArray_AllocatePlanes(&planeTable, planes, alignment)) return 0;
  if (!AlignedArray_AllocatePointers(&rowTable, planeRows, alignment)) {
    AlignedArray_Free1D(planeTable);
    return 0;
  }
  if (!AlignedArray_AllocateData(&data, elements, alignment)) {
    AlignedArray_Free1D(rowTable);
    AlignedArray_Free1D(planeTable);
    return 0;
  }
  for (std::size_t i = 0; i < planes; ++i) {
    planeTable[i] = rowTable + i * rows;
    for (std::size_t j = 0; j < rows; ++j) rowTable[i * rows + j] = data + (i * rows + j) * m;
  }
  std::memset(data, 0, alignedBytesToEnd(data));
  *out = planeTable;
  return 1;
}

void AlignedArray_Zero3D(float*** array) {
  if (!array || !array[0] || !array[0][0]) return;
  std::memset(array[0][0], 0, alignedBytesToEnd(array[0][0]));
}

void AlignedArray_Free1D(void* data) {
  if (!data) return;
  std::free(reinterpret_cast<void*>(static_cast<std::uintptr_t>(alignedHeader(data)->rawAddress)));
}

void AlignedArray_Free3D(float*** array) {
  if (!array) return;
  if (array[0]) {
    AlignedArray_Free1D(array[0][0]);
    AlignedArray_Free1D(array[0]);
  }
  AlignedArray_Free1D(array);
}

// ---------------------------------------------------------------- numa

namespace {

// Effective alignment of a call for elements of width w.
std::size_t numaAlignment(int alignment, std::size_t w) {
  std::size_t a = alignment >= 0 ? static_cast<std::size_t>(alignment)
                                 : static_cast<std::size_t>(Platform_DefaultAlignment);
  return a < w ? w : a;
}

// Smallest length not below cols whose byte size is a multiple of a.
bool numaRowLength(std::size_t cols, std::size_t w, std::size_t a, std::size_t& m) {
  const std::size_t step = a / std::gcd(a, w);
  std::size_t up = 0;
  if (!addSize(cols, step - 1, up)) return false;
  m = up / step * step;
  return true;
}

// One zeroed block of count elements of width w on alignment a.  The two
// 32-bit words before the data hold the distance from the raw start (at
// data - 4) and the bytes from the data to the end of the raw block (at
// data - 8).  Blocks beyond what the 32-bit words can describe are refused.
void* numaBlock(std::size_t count, std::size_t w, std::size_t a) {
  std::size_t bytes = 0, size = 0;
  if (!mulSize(count, w, bytes) || !addSize(bytes, a + 8, size) || size > UINT32_MAX)
    return nullptr;
  char* raw = static_cast<char*>(std::calloc(size, 1));
  if (!raw) return nullptr;
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(raw) + 8;
  char* data = raw + 8 + (a - base % a);
  const std::uint32_t distance = static_cast<std::uint32_t>(data - raw);
  const std::uint32_t toEnd = static_cast<std::uint32_t>(size - distance);
  std::memcpy(data - 4, &distance, 4);
  std::memcpy(data - 8, &toEnd, 4);
  return data;
}

void numaRelease(void* data) {
  if (!data) return;
  std::uint32_t distance = 0;
  std::memcpy(&distance, static_cast<char*>(data) - 4, 4);
  std::free(static_cast<char*>(data) - distance);
}

void numaZero(void* data) {
  if (!data) return;
  std::uint32_t toEnd = 0;
  std::memcpy(&toEnd, static_cast<char*>(data) - 8, 4);
  std::memset(data, 0, toEnd);
}

template <class T>
void numaAllocate2D(T*** out, std::size_t rows, std::size_t cols, int alignment) {
  *out = nullptr;
  const std::size_t a = numaAlignment(alignment, sizeof(T));
  const std::size_t p = a < 8 ? 8 : a;
  std::size_t m = 0, elements = 0;
  if (!numaRowLength(cols, sizeof(T), a, m) || !mulSize(rows, m, elements)) return;
  T** table = static_cast<T**>(numaBlock(rows, sizeof(T*), p));
  if (!table) return;
  T* data = static_cast<T*>(numaBlock(elements, sizeof(T), a));
  if (!data) {
    numaRelease(table);
    return;
  }
  for (std::size_t i = 0; i < rows; ++i) table[i] = data + i * m;
  *out = table;
}

template <class T>
void numaAllocate3D(T**** out, std::size_t planes, std::size_t rows, std::size_t cols,
                    int alignment) {
  *out = nullptr;
  const std::size_t a = numaAlignment(alignment, sizeof(T));
  const std::size_t p = a < 8 ? 8 : a;
  std::size_t m = 0, planeRows = 0, elements = 0;
  if (!numaRowLength(cols, sizeof(T), a, m) || !mulSize(planes, rows, planeRows) ||
      !mulSize(planeRows, m, elements))
    return;
  T*** planeTable = static_cast<T***>(numaBlock(planes, sizeof(T**), p));
  if (!planeTable) return;
  T** rowTable = static_cast<T**>(numaBlock(planeRows, sizeof(T*), p));
  if (!rowTable) {
    numaRelease(planeTable);
    return;
  }
  T* data = static_cast<T*>(numaBlock(elements, sizeof(T), a));
  if (!data) {
    numaRelease(rowTable);
    numaRelease(planeTable);
    return;
  }
  for (std::size_t i = 0; i < planes; ++i) {
    planeTable[i] = rowTable + i * rows;
    for (std::size_t j = 0; j < rows; ++j) rowTable[i * rows + j] = data + (i * rows + j) * m;
  }
  *out = planeTable;
}

// The data block and row table of a 3-D array whose top pointer may be
// null; the tables of an empty array are reached through the top block.
template <class T>
T* numaData3D(T*** array) {
  return array && array[0] ? array[0][0] : nullptr;
}

template <class T>
void numaFree3D(T**** array) {
  if (!array || !*array) return;
  T*** top = *array;
  if (top[0]) {
    numaRelease(top[0][0]);
    top[0][0] = nullptr;
    numaRelease(top[0]);
    top[0] = nullptr;
  }
  numaRelease(top);
  *array = nullptr;
}

template <class T>
void numaFree2D(T*** array) {
  if (!array || !*array) return;
  T** top = *array;
  numaRelease(top[0]);
  top[0] = nullptr;
  numaRelease(top);
  *array = nullptr;
}

}  // namespace

void NumaArray_Allocate1D_Complex(FloatComplex** out, std::size_t count, int alignment) {
  *out = static_cast<FloatComplex*>(
      numaBlock(count, sizeof(FloatComplex), numaAlignment(alignment, sizeof(FloatComplex))));
}
void NumaArray_Allocate2D_Complex(FloatComplex*** out, std::size_t rows, std::size_t cols,
                                  int alignment) {
  numaAllocate2D(out, rows, cols, alignment);
}
void NumaArray_Allocate2D_Float(float*** out, std::size_t rows, std::size_t cols, int alignment) {
  numaAllocate2D(out, rows, cols, alignment);
}
void NumaArray_Allocate2D_Byte(unsigned char*** out, std::size_t rows, std::size_t cols,
                               int alignment) {
  numaAllocate2D(out, rows, cols, alignment);
}
void NumaArray_Allocate3D_Complex(FloatComplex**** out, std::size_t planes, std::size_t rows,
                                  std::size_t cols, int alignment) {
  numaAllocate3D(out, planes, rows, cols, alignment);
}
void NumaArray_Allocate3D_Int(int**** out, std::size_t planes, std::size_t rows, std::size_t cols,
                              int alignment) {
  numaAllocate3D(out, planes, rows, cols, alignment);
}
void NumaArray_Allocate3D_Float(float**** out, std::size_t planes, std::size_t rows,
                                std::size_t cols, int alignment) {
  numaAllocate3D(out, planes, rows, cols, alignment);
}

void NumaArray_Zero3D_Float(float**** array) {
  if (array) numaZero(numaData3D(*array));
}
void NumaArray_Zero3D_Int(int**** array) {
  if (array) numaZero(numaData3D(*array));
}
void NumaArray_Zero3D_Complex(FloatComplex**** array) {
  if (array) numaZero(numaData3D(*array));
}
void NumaArray_Zero2D_Complex(FloatComplex*** array) {
  if (array && *array) numaZero((*array)[0]);
}

void NumaArray_Free1D(FloatComplex** array) {
  if (!array) return;
  numaRelease(*array);
  *array = nullptr;
}
void NumaArray_Free2D(float*** array) { numaFree2D(array); }
void NumaArray_Free2D(unsigned char*** array) { numaFree2D(array); }
void NumaArray_Free2D_Complex(FloatComplex*** array) { numaFree2D(array); }
void NumaArray_Free3D_Int(int**** array) { numaFree3D(array); }
void NumaArray_Free3D_Complex(FloatComplex**** array) { numaFree3D(array); }
void NumaArray_Free3D_Float(float**** array) { numaFree3D(array); }

// ---------------------------------------------------------------- misc

void Memory_AllocationError(const char* routine) {
  Solver_Fatal("Memory Allocation Error in routine %s!\n", routine ? routine : "");
}

int File_Exists(const char* path) {
  if (!path || !*path) return 0;
  struct stat st;
  if (stat(path, &st) == 0) return 1;
  if (!std::strpbrk(path, "*?")) return 0;
  glob_t found;
  std::memset(&found, 0, sizeof found);
  const int rc = glob(path, GLOB_NOSORT, nullptr, &found);
  const int exists = (rc == 0 && found.gl_pathc > 0) ? 1 : 0;
  globfree(&found);
  return exists;
}

int Dir_EnsureExists(const char* path) {
  if (File_Exists(path)) return 1;
  return (path && *path && mkdir(path, 0777) == 0) ? 1 : 0;
}

// ---- sizes for the memory estimate ----

double Array_Bytes1D(double count, double width) { return count * width; }

double Array_Bytes3D(double planes, double rows, double cols, double width) {
  return planes * 8.0 + planes * rows * 8.0 + planes * rows * cols * width;
}

double AlignedArray_Bytes1D(double count) {
  return double(AlignedArray_RowLength(std::size_t(count))) * 4.0 + sizeof(AlignedArray_Header);
}

double AlignedArray_Bytes3D(double planes, double rows, double cols) {
  const double m = double(AlignedArray_RowLength(std::size_t(cols)));
  return planes * 8.0 + planes * rows * 8.0 + planes * rows * m * 4.0;
}

void Memory_ReturnFreedPages() { malloc_trim(0); }
