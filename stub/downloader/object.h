// Reference-counted objects: the base interface, its concrete form and a holding pointer.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

namespace downloader {

class IObject {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  ~IObject() = default;
};

namespace details {

// The concrete form of every task and callback: T plus a count that starts at 1 and its own
// lock. The last Release destroys the object.
template <class T>
class Object final : public T {
 public:
  // The new object with count 1, or null when memory runs out.
  template <class... Args>
  static Object* Create(Args&&... args) {
    try {
      return new (std::nothrow) Object(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  void AddRef() override {
    std::lock_guard lock(countMutex_);
    ++count_;
  }
  void Release() override {
    bool last = false;
    {
      std::lock_guard lock(countMutex_);
      last = count_-- == 1;
    }
    if (last) delete this;
  }

 private:
  template <class... Args>
  explicit Object(Args&&... args) : T(std::forward<Args>(args)...) {}
  ~Object() = default;

  std::mutex countMutex_;
  std::uint32_t count_ = 1;
};

}  // namespace details

// Holds one reference on an object.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a reference that the caller already holds (a new object's first one).
  static Ref Adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  // Takes a reference of its own.
  static Ref Share(T* object) {
    if (object) object->AddRef();
    return Adopt(object);
  }

  Ref(const Ref& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  // Hands the reference to the caller.
  T* detach() { return std::exchange(object_, nullptr); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// Keeps an object alive for the rest of a scope, for code that may drop the last outside
// reference while it still runs.
class KeepAlive {
 public:
  explicit KeepAlive(IObject* object) : object_(object) { object_->AddRef(); }
  ~KeepAlive() { object_->Release(); }
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

 private:
  IObject* object_;
};

}  // namespace downloader
