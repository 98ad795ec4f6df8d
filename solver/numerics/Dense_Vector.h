// DenseVector: a dense vector with 1-based element access and an
// orientation flag (1: column vector, anything else: row vector).
//
// The vector owns its array; copies are deep.  A default-constructed vector
// has size 0, orientation 1 and no array; a vector of size n > 0 always has
// one.  Instantiated for float, int, unsigned and double.
#pragma once

#include <cstdint>
#include <memory>

// Ends the process with "Indice fuori dimensioni" (an index outside a
// vector).
[[noreturn]] void DenseVector_IndexError();

template <typename T>
class DenseVector {
 public:
  uint32_t size = 0;
  int32_t orientation = 1;
  std::unique_ptr<T[]> data;  // element i (1-based) at data[i - 1]

  DenseVector() = default;
  // n elements, all equal to fill; a column vector.  The array is allocated
  // also for n = 0.
  DenseVector(uint32_t n, T fill);
  DenseVector(const DenseVector& source);
  // A moved-from vector is left empty (size 0, orientation 1, no array).
  DenseVector(DenseVector&& source) noexcept;
  // Reuses the own array when the sizes are equal; takes the source's size
  // and orientation; a source without array leaves none.
  DenseVector& operator=(const DenseVector& source);
  DenseVector& operator=(DenseVector&& source) noexcept;
  ~DenseVector() = default;

  // Element i, 1 <= i <= size; any other index ends the process.
  T& at(uint32_t i) {
    if (i - 1u >= size) DenseVector_IndexError();
    return data[i - 1u];
  }
  const T& at(uint32_t i) const {
    if (i - 1u >= size) DenseVector_IndexError();
    return data[i - 1u];
  }

  // n elements, all equal to fill, with the given orientation; the array
  // stays in place when n equals the current size.
  void resize(uint32_t n, T fill, int32_t orientation);
  // No array, size 0, orientation 1.
  void clear();

  // This vector minus b, with this vector's orientation.  Vectors of
  // different sizes or orientations end the process with "I vettori non
  // hanno le stesse dimensioni".
  DenseVector operator-(const DenseVector& b) const;
  // Adds b element by element (the orientations are not compared).  Vectors
  // of different sizes end the process with the message above.
  void operator+=(const DenseVector& b);
  // Multiplies every element by s.
  void operator*=(const T& s);
  // The largest magnitude of an element (NaN when an element is NaN); 0 for
  // a vector without elements.
  T maxAbs() const;
};
