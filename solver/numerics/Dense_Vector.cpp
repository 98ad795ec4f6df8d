/*
 * Construction, assignment and arithmetic that keep a vector's size, orientation and array in
 * step. Whatever replaces the array also sets the size, and operands of different sizes end the
 * process before an element is read. The arithmetic walks the raw array from 0, without the index
 * check of at().
 */
#include "Dense_Vector.h"

#include "Numerics_Message.h"

#include <algorithm>

void DenseVector_IndexError() { Numerics_Fatal("Indice fuori dimensioni"); }

namespace {
[[noreturn]] void sizeMismatch() { Numerics_Fatal("I vettori non hanno le stesse dimensioni"); }
}  // namespace

template <typename T>
DenseVector<T>::DenseVector(uint32_t n, T fill) : size(n), orientation(1), data(new T[n]) {
  std::fill_n(data.get(), n, fill);
}

template <typename T>
DenseVector<T>::DenseVector(const DenseVector& source) : size(source.size), orientation(source.orientation) {
  if (source.data) {
    data.reset(new T[size]);
    std::copy_n(source.data.get(), size, data.get());
  }
}

template <typename T>
DenseVector<T>::DenseVector(DenseVector&& source) noexcept
    : size(source.size), orientation(source.orientation), data(std::move(source.data)) {
  source.size = 0;
  source.orientation = 1;
}

template <typename T>
DenseVector<T>& DenseVector<T>::operator=(const DenseVector& source) {
  if (this == &source) return *this;
  if (!source.data) {
    data.reset();
  } else {
    // The new array is allocated before the old one is released and before size changes, so an
    // allocation that throws leaves this vector as it was.
    if (size != source.size || !data) data.reset(new T[source.size]);
    std::copy_n(source.data.get(), source.size, data.get());
  }
  size = source.size;
  orientation = source.orientation;
  return *this;
}

template <typename T>
DenseVector<T>& DenseVector<T>::operator=(DenseVector&& source) noexcept {
  // Without this test a self-move would end with size 0 while still holding its array.
  if (this == &source) return *this;
  size = source.size;
  orientation = source.orientation;
  data = std::move(source.data);
  source.size = 0;
  source.orientation = 1;
  return *this;
}

template <typename T>
void DenseVector<T>::resize(uint32_t n, T fill, int32_t newOrientation) {
  if (n != size || !data) {
    data.reset(new T[n]);
    size = n;
  }
  orientation = newOrientation;
  std::fill_n(data.get(), n, fill);
}

template <typename T>
void DenseVector<T>::clear() {
  data.reset();
  size = 0;
  orientation = 1;
}

template <typename T>
DenseVector<T> DenseVector<T>::operator-(const DenseVector& b) const {
  if (b.size != size || b.orientation != orientation) sizeMismatch();
  DenseVector r;
  r.size = size;
  r.orientation = orientation;
  // Left unfilled, since the loop below writes every element.
  r.data.reset(new T[size]);
  const T* x = data.get();
  const T* y = b.data.get();
  T* z = r.data.get();
  for (uint32_t i = 0; i < size; ++i) z[i] = x[i] - y[i];
  return r;
}

template <typename T>
void DenseVector<T>::operator+=(const DenseVector& b) {
  if (b.size != size) sizeMismatch();
  T* x = data.get();
  const T* y = b.data.get();
  for (uint32_t i = 0; i < size; ++i) x[i] = x[i] + y[i];
}

template <typename T>
void DenseVector<T>::operator*=(const T& s) {
  // s may refer to an element of this vector: for {2, 3} times its own first element, reading s
  // afresh would give {4, 12} instead of {4, 6}.
  const T f = s;
  T* x = data.get();
  for (uint32_t i = 0; i < size; ++i) x[i] = f * x[i];
}

template <typename T>
T DenseVector<T>::maxAbs() const {
  if (size == 0) return T(0);
  const T* x = data.get();
  T m = x[0] < T(0) ? T(0) - x[0] : x[0];
  for (uint32_t i = 1; i < size; ++i) {
    const T a = x[i] < T(0) ? T(0) - x[i] : x[i];
    // Once m is NaN, a > m is false for each later number, so no number replaces it.
    if (a > m || a != a) m = a;  // a NaN stays
  }
  return m;
}

// The member bodies are not in the header, so a further element type needs its own line here to
// link.
template class DenseVector<float>;
template class DenseVector<int>;
template class DenseVector<unsigned>;
template class DenseVector<double>;
