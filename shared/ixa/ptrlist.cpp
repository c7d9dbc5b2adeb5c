/*
 * Stores the pointers in a vector whose capacity grows in whole steps of 256. Remove erases every
 * copy of a pointer and calls DisposeItem once, which DynList overrides to delete the item.
 */
#include "shared/ixa/ptrlist.h"

#include <algorithm>

void* PtrList::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

int PtrList::IndexOf(const void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void PtrList::Reserve(std::size_t count) {
  if (count <= items_.capacity()) return;
  const std::size_t step = kGrowStep;
  // Rounds up to a whole step: a count of 257 reserves 512.
  items_.reserve((count + step - 1) / step * step);
}

void PtrList::Add(void* item) {
  Reserve(items_.size() + 1);
  items_.push_back(item);
}

void PtrList::Insert(int index, void* item) {
  Reserve(items_.size() + 1);
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
}

bool PtrList::Remove(void* item) {
  // Every occurrence is erased, yet the item is disposed of only once.
  if (std::erase(items_, item) == 0) return false;
  DisposeItem(item);
  return true;
}

void PtrList::Clear() {
  while (!items_.empty()) Remove(items_.front());
}
