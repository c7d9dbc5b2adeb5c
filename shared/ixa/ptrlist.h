// Growable arrays of pointers. A PtrList holds pointers it does not own; a DynList<T> owns its
// items and destroys each through T's virtual destructor when it is removed or the list ends.
#pragma once

#include <cstddef>
#include <vector>

class PtrList {
 public:
  static constexpr int kGrowStep = 256;

  PtrList() = default;
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  // Frees only the array, never the items.
  virtual ~PtrList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  void* Item(int index) const;  // null outside the list
  int IndexOf(const void* item) const;
  bool Contains(const void* item) const { return IndexOf(item) >= 0; }

  void Add(void* item);
  // Before `index` (clamped to the list).
  void Insert(int index, void* item);
  // Removes every occurrence, then hands the item once to the disposer. False when absent.
  bool Remove(void* item);
  // Removes the first item the same way until the list is empty.
  void Clear();

 protected:
  virtual void DisposeItem(void* item) {}

 private:
  void Reserve(std::size_t count);

  std::vector<void*> items_;
};

template <class T>
class DynList : public PtrList {
 public:
  ~DynList() override { Clear(); }

  T* Item(int index) const { return static_cast<T*>(PtrList::Item(index)); }
  T* operator[](int index) const { return Item(index); }
  void Add(T* item) { PtrList::Add(item); }
  void Insert(int index, T* item) { PtrList::Insert(index, item); }
  bool Remove(T* item) { return PtrList::Remove(item); }

 protected:
  void DisposeItem(void* item) override { delete static_cast<T*>(item); }
};
