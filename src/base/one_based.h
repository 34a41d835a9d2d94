#pragma once
// Arrays numbered from 1, as every parameter array of a set is: element k of the
// record's `Ints` is written Ints[k] everywhere in Vor, never Ints[k - 1].

#include <cassert>
#include <cstddef>

namespace vor {

template <class T, int N>
struct OneBased {
  T E[N];

  constexpr T& operator[](int k) {
    assert(k >= 1 && k <= N);
    return E[k - 1];
  }
  constexpr const T& operator[](int k) const {
    assert(k >= 1 && k <= N);
    return E[k - 1];
  }
  static constexpr int size() { return N; }
  T* begin() { return E; }
  T* end() { return E + N; }
  const T* begin() const { return E; }
  const T* end() const { return E + N; }
};

}  // namespace vor
