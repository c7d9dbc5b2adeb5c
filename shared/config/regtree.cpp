/*
 * Builds subtree copy and rename from the registry layer's single-key calls. CopyRegistryTree
 * copies a key's values and then recurses into each subkey, depth first. RenameSubKey uses it to
 * copy a subtree and afterwards deletes the original. HasSubKey is an open-for-read probe, used
 * here and by the config store.
 */
#include "shared/config/regtree.h"

#include <string>
#include <vector>

namespace sc {

using plat::reg::Access;
using plat::reg::Key;
using plat::reg::Status;
using plat::reg::kSuccess;

Status CopyRegistryTree(const Key& from, Key& to) {
  std::vector<std::string> names;
  if (Status s = from.ValueNames(names); s != kSuccess) return s;
  for (const std::string& name : names) {
    plat::reg::Value value;
    if (Status s = from.QueryValue(name, value); s != kSuccess) return s;
    if (Status s = to.SetValue(name, value); s != kSuccess) return s;
  }
  if (Status s = from.SubKeyNames(names); s != kSuccess) return s;
  for (const std::string& name : names) {
    Key fromSub, toSub;
    if (Status s = from.OpenSub(name, Access::Read, fromSub); s != kSuccess) return s;
    if (Status s = to.CreateSub(name, Access::Write, toSub); s != kSuccess) return s;
    if (Status s = CopyRegistryTree(fromSub, toSub); s != kSuccess) return s;
  }
  return kSuccess;
}

Status RenameSubKey(Key& parent, std::string_view oldName, std::string_view newName) {
  // Checked first so that an existing target is never merged into; the refusal is reported as
  // kAccessDenied.
  if (HasSubKey(parent, newName)) return plat::reg::kAccessDenied;
  Key from, to;
  if (Status s = parent.OpenSub(oldName, Access::Read, from); s != kSuccess) return s;
  if (Status s = parent.CreateSub(newName, Access::Write, to); s != kSuccess) return s;
  if (Status s = CopyRegistryTree(from, to); s != kSuccess) {
    // Leave the old tree as it was and no half copy behind.
    to.Close();
    parent.DeleteTree(newName);
    return s;
  }
  // The source's handle is closed before its tree is deleted.
  from.Close();
  return parent.DeleteTree(oldName);
}

bool HasSubKey(const Key& parent, std::string_view name) {
  Key sub;
  // Any failure to open, access denial included, reads as "no such subkey".
  return parent.OpenSub(name, Access::Read, sub) == kSuccess;
}

}  // namespace sc
