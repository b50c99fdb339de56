// Room for elements of a plain type that is neither zero-filled when made nor copied when it
// grows, for buffers whose every element a step writes before any is read. (A vector with an
// allocator that leaves elements unconstructed still visits each one as it grows.) A contiguous
// range: a std::span is made from it directly.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace tallorex {

template <typename T>
class UninitialisedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  // `n` elements, whatever they held before: growing keeps none of them.
  void resize(std::size_t n) {
    if (n > capacity_) {
      data_ = std::make_unique_for_overwrite<T[]>(n);
      capacity_ = n;
    }
    size_ = n;
  }
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tallorex
