#pragma once
// Heap blocks of the Windows programs: the allocation rule, and a block that frees itself.
// Header-only and exception-free, so that the setup program and the uninstaller share it.
#include <windows.h>
#include <stdint.h>

// The allocation rule: when an allocation fails, the heap is compacted and the allocation
// is tried once more. A size of 0 still gives a block. Kept out of line: it is called
// from many places and its body would repeat at each.
__attribute__((noinline)) inline void* AllocBlock(uint32_t size, bool zeroed) {
  HANDLE heap = GetProcessHeap();
  DWORD flags = zeroed ? HEAP_ZERO_MEMORY : 0;
  void* block = HeapAlloc(heap, flags, size ? size : 1);
  if (!block) {
    HeapCompact(heap, 0);
    block = HeapAlloc(heap, flags, size ? size : 1);
  }
  return block;
}

__attribute__((noinline)) inline void FreeBlockMemory(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// Frees a block (none: nothing happens) and clears the reference to it.
template <class T>
inline void FreeBlock(T*& block) {
  FreeBlockMemory(const_cast<void*>(static_cast<const void*>(block)));
  block = nullptr;
}

// `count` elements of T on the heap, zero-filled unless asked otherwise, freed when the
// owner goes; null when the memory could not be had.
template <class T>
class OwnedBlock {
 public:
  explicit OwnedBlock(uint32_t count, bool zeroed = true)
      : data_(static_cast<T*>(AllocBlock(Bytes(count), zeroed))) {}
  OwnedBlock() : data_(nullptr) {}
  OwnedBlock(OwnedBlock&& other) : data_(other.data_) { other.data_ = nullptr; }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;
  ~OwnedBlock() { FreeBlock(data_); }

  operator T*() const { return data_; }
  T* get() const { return data_; }
  // Gives the block up: the caller owns it from now on.
  T* Release() {
    T* block = data_;
    data_ = nullptr;
    return block;
  }
  // Frees what it holds and takes a new block of `count` elements; false without memory.
  bool Reset(uint32_t count, bool zeroed = true) {
    FreeBlock(data_);
    data_ = static_cast<T*>(AllocBlock(Bytes(count), zeroed));
    return data_ != nullptr;
  }
  // Moves the first `keep` elements into a new block of `count` elements (the rest not
  // filled) in place of the old one; false without memory, the block then as it was.
  bool Resize(uint32_t count, uint32_t keep) {
    T* resized = static_cast<T*>(AllocBlock(Bytes(count), false));
    if (!resized) return false;
    if (data_) CopyMemory(resized, data_, keep * sizeof(T));
    FreeBlock(data_);
    data_ = resized;
    return true;
  }

 private:
  // A count whose bytes do not fit 32 bits asks for more than any heap gives.
  static uint32_t Bytes(uint32_t count) {
    return count > 0xFFFFFFFFu / sizeof(T) ? 0xFFFFFFFFu : uint32_t(count * sizeof(T));
  }

  T* data_;
};
