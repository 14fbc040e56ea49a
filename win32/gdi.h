#pragma once
// Drawing objects that free themselves: a GDI object (brush, bitmap, font, palette), a
// memory device context, and an object selected into a context until the scope ends.
// Header-only and exception-free.
#include <windows.h>

// Deleted with DeleteObject when its owner goes; null when it could not be made.
template <class T>
class OwnedGdi {
 public:
  explicit OwnedGdi(T object = nullptr) : object_(object) {}
  OwnedGdi(const OwnedGdi&) = delete;
  OwnedGdi& operator=(const OwnedGdi&) = delete;
  ~OwnedGdi() {
    if (object_) DeleteObject(object_);
  }

  operator T() const { return object_; }
  // Deletes what it holds and owns `object` from now on.
  void Reset(T object) {
    if (object_) DeleteObject(object_);
    object_ = object;
  }

 private:
  T object_;
};

// A memory context compatible with `dc`, deleted when its owner goes.
class OwnedMemoryDc {
 public:
  explicit OwnedMemoryDc(HDC dc) : dc_(CreateCompatibleDC(dc)) {}
  OwnedMemoryDc(const OwnedMemoryDc&) = delete;
  OwnedMemoryDc& operator=(const OwnedMemoryDc&) = delete;
  ~OwnedMemoryDc() {
    if (dc_) DeleteDC(dc_);
  }
  operator HDC() const { return dc_; }

 private:
  HDC dc_;
};

// Selects an object into a context and selects the previous one back at the end of the
// scope. Declare it after the object it selects, so that it is undone before the object
// is deleted.
class ScopedSelection {
 public:
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;
  ~ScopedSelection() {
    if (previous_) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};
