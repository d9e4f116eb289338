// CefRefPtr: an intrusive counted pointer over AddRef/Release.
#ifndef CEF_INCLUDE_INTERNAL_CEF_PTR_H_
#define CEF_INCLUDE_INTERNAL_CEF_PTR_H_

#include <cstddef>
#include <utility>

// Holds one counted reference to a T that provides AddRef and Release; each AddRef and Release
// call here is guarded by a null check.
template <class T>
class CefRefPtr {
 public:
  CefRefPtr() : ptr_(nullptr) {}
  CefRefPtr(std::nullptr_t) : ptr_(nullptr) {}
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_)
      ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& r) : CefRefPtr(r.ptr_) {}
  template <typename U>
  CefRefPtr(const CefRefPtr<U>& r) : CefRefPtr(r.get()) {}
  // A move takes over the source's reference and leaves the source null, so the count neither
  // rises nor falls.
  CefRefPtr(CefRefPtr&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
  template <typename U>
  CefRefPtr(CefRefPtr<U>&& r) noexcept : ptr_(r.release_no_unref()) {}
  ~CefRefPtr() {
    if (ptr_)
      ptr_->Release();
  }

  // AddRef runs before the old pointer's Release, so assigning the pointer already held cannot
  // drop its count to zero and free the object before it is stored again.
  CefRefPtr& operator=(T* p) {
    if (p)
      p->AddRef();
    T* old = ptr_;
    ptr_ = p;
    if (old)
      old->Release();
    return *this;
  }
  CefRefPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }
  CefRefPtr& operator=(const CefRefPtr& r) { return *this = r.ptr_; }
  template <typename U>
  CefRefPtr& operator=(const CefRefPtr<U>& r) {
    return *this = r.get();
  }
  CefRefPtr& operator=(CefRefPtr&& r) noexcept {
    // Moves r into a temporary and swaps it with this one; the temporary's destructor then
    // releases the previously held pointer.
    CefRefPtr(std::move(r)).swap(*this);
    return *this;
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Raw pointer conversion, as CEF's own pointer offers it.
  operator T*() const { return ptr_; }

  void swap(CefRefPtr& r) noexcept { std::swap(ptr_, r.ptr_); }
  void reset() { *this = nullptr; }

  // Hands over the held reference without releasing it (used by converting moves).
  T* release_no_unref() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

 private:
  T* ptr_;
};

// These compare only raw addresses, not the objects pointed to.
template <class T, class U>
bool operator==(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() != b.get();
}
template <class T>
bool operator==(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() == nullptr;
}
template <class T>
bool operator!=(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() != nullptr;
}

// A plain raw pointer alias that holds no reference.
template <class T>
using CefRawPtr = T*;

#endif  // CEF_INCLUDE_INTERNAL_CEF_PTR_H_
