/*
 * Implements the bridge's dispatch over two id spaces. Methods are copied once from the table into
 * rows_ and answer to id row + 1, so their ids are positive. Any other name can become an expando
 * in a separate vector, with id 0x80000000 + row, which is negative as an int32. GetDispID finds
 * or creates ids; InvokeEx sends non-negative ids to the method rows and negative ones to an
 * expando's get, put or call. Deleting only marks an expando row, so its id can later be revived.
 * Unpack progress goes to the property store, and unpack errors go to an atomic status.
 */
#include "stub/htmlui/htmlexternal.h"

#include <new>

#include "plat/ascii.h"
#include "plat/status.h"
#include "stub/core/productinfo.h"
#include "stub/core/propertystore.h"

namespace stubframework::htmlui {
namespace {

// Expando rows are added in blocks of this many.
constexpr std::size_t kExpandoBlock = 32;

// Only the fdexNameCaseInsensitive bit relaxes the comparison; without it the match is exact
// whether or not fdexNameCaseSensitive is set.
bool NamesMatch(const std::string& a, const std::string& b, unsigned flags) {
  return (flags & fdexNameCaseInsensitive) != 0 ? plat::ascii::EqualsIgnoringCase(a, b) : a == b;
}

// The row is added in unsigned arithmetic and then reinterpreted: row 0 gives INT32_MIN, and row 5
// gives 0x80000005, which is -2147483643.
std::int32_t ExpandoId(std::size_t row) {
  return static_cast<std::int32_t>(0x80000000u + static_cast<std::uint32_t>(row));
}

core::PropertyStore& Store(ExternalMethods& table) { return table.app().product.properties(); }

}  // namespace

HtmlExternal::HtmlExternal() = default;

HtmlExternal::~HtmlExternal() {
  // The back pointer is cleared only while it still names this bridge, so a table attached to
  // another bridge since then keeps that one.
  if (table_ != nullptr && table_->bridge() == this) table_->SetBridge(nullptr);
}

void HtmlExternal::Attach(ExternalMethods& table) {
  table_ = &table;
  table.SetBridge(this);
  // The rows follow the map's byte order of names, so id n is the nth name. Methods registered
  // after Attach get no id.
  rows_.assign(table.methods().begin(), table.methods().end());
  core::PropertyStore& store = Store(table);
  store.SetNumber("downloadTotal", 1);
  store.SetNumber("downloadCurrent", 0);
  store.SetNumber("installTotal", 1);
  store.SetNumber("installCurrent", 0);
}

HResult HtmlExternal::GetIDsOfNames(const std::vector<std::string>& names,
                                    std::vector<std::int32_t>& ids) {
  HResult hr = S_OK;
  // Each name starts as -1; a later found name does not reset hr, so one unknown name anywhere
  // makes the whole answer DISP_E_UNKNOWNNAME.
  ids.assign(names.size(), DISPID_UNKNOWN);
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      if (rows_[row].first == names[i]) {
        ids[i] = static_cast<std::int32_t>(row + 1);
        break;
      }
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HResult HtmlExternal::Invoke(std::int32_t id, int callKind, const DispParams& args, Variant* result) {
  if (id < 1 || static_cast<std::size_t>(id) > rows_.size() || table_ == nullptr)
    return DISP_E_MEMBERNOTFOUND;
  // The call kind is not checked here; each method applies CheckCallKind itself.
  return rows_[static_cast<std::size_t>(id - 1)].second.function(*table_, callKind, args, result);
}

HResult HtmlExternal::GetDispID(const std::string& name, unsigned flags, std::int32_t& id) {
  id = DISPID_UNKNOWN;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    // Methods are searched before expandos, so an expando can never shadow a method of the same
    // name.
    if (NamesMatch(rows_[row].first, name, flags)) {
      id = static_cast<std::int32_t>(row + 1);
      return S_OK;
    }
  }
  if ((flags & fdexNameNoDynamicProperties) != 0) return DISP_E_UNKNOWNNAME;
  const bool ensure = (flags & fdexNameEnsure) != 0;
  for (std::size_t row = 0; row < expandos_.size(); ++row) {
    Expando& expando = expandos_[row];
    if (!NamesMatch(expando.name, name, flags)) continue;
    if (expando.value.type == VT_DELETED) {
      if (!ensure) return DISP_E_UNKNOWNNAME;
      // Only fdexNameEnsure revives a deleted row; it comes back as VT_EMPTY under the same id,
      // and later rows keep theirs.
      expando.value.Clear();  // revived empty under its old id
    }
    id = ExpandoId(row);
    return S_OK;
  }
  if (!ensure) return DISP_E_UNKNOWNNAME;
  // Row numbers must stay below the id space of expandos (0x80000000 + row stays negative).
  if (expandos_.size() >= 0x7FFFFFFFu) return E_OUTOFMEMORY;
  try {
    // Capacity grows in steps of 32: at sizes 0, 32 and 64 the vector reserves 32, 64 and 96.
    if (expandos_.size() % kExpandoBlock == 0) expandos_.reserve(expandos_.size() + kExpandoBlock);
    expandos_.push_back(Expando{name, Variant()});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // There are at most 0x7FFFFFFF rows, so the newest index is at most 0x7FFFFFFE, which gives id
  // -2; an expando therefore never gets DISPID_UNKNOWN (-1).
  id = ExpandoId(expandos_.size() - 1);
  return S_OK;
}

HResult HtmlExternal::InvokeEx(std::int32_t id, int callKind, const DispParams& args,
                               Variant* result) {
  if (id >= 0) return Invoke(id, callKind, args, result);
  // Every negative id maps to a row in 0..0x7FFFFFFF; for example, id -2147483643 is 0x80000005,
  // which is row 5.
  const std::size_t row = static_cast<std::uint32_t>(id) - 0x80000000u;
  // A deleted row answers like a row that never was: its value is no value a script can use.
  if (row >= expandos_.size() || expandos_[row].value.type == VT_DELETED) return DISP_E_UNKNOWNNAME;
  Variant& value = expandos_[row].value;
  // Get is tested before method, so a call of kind 3 on an expando holding a function returns the
  // function instead of calling it.
  if ((callKind & DISPATCH_PROPERTYGET) != 0) {
    if (!args.args.empty()) return DISP_E_BADPARAMCOUNT;
    // With a null result the read still succeeds and only the value is skipped.
    if (result != nullptr) *result = value;
    return S_OK;
  }
  if ((callKind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
    if (args.args.size() != 1) return DISP_E_BADPARAMCOUNT;
    // A put must name exactly DISPID_PROPERTYPUT. The assignment then replaces any value, a
    // function included, and the old handle is released.
    if (args.namedIds.size() != 1 || args.namedIds[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
    value = args.args[0];
    return S_OK;
  }
  if (callKind == DISPATCH_METHOD) {
    if (value.type == VT_DISPATCH && value.function) {
      // The call may replace or delete this very row: keep the function alive through it.
      const std::shared_ptr<ScriptFunction> function = value.function;
      return function->Invoke(args, result);
    }
    // Calling an expando that holds no function succeeds and leaves the result untouched.
    return S_OK;
  }
  // Any kind with neither get nor put bits set other than exactly 1, such as 0, ends here.
  return E_NOTIMPL;
}

HResult HtmlExternal::DeleteMemberByName(const std::string& name, unsigned flags) {
  std::int32_t id = DISPID_UNKNOWN;
  // The lookup uses the caller's flags: a method name yields a positive id and therefore S_FALSE,
  // and a name that is not found returns the lookup's error.
  const HResult hr = GetDispID(name, flags, id);
  if (hr != S_OK) return hr;
  return DeleteMemberByDispID(id);
}

HResult HtmlExternal::DeleteMemberByDispID(std::int32_t id) {
  // This covers every non-negative id, whether or not a method has it.
  if (id >= 0) return S_FALSE;  // methods cannot be deleted
  const std::size_t row = static_cast<std::uint32_t>(id) - 0x80000000u;
  if (row < expandos_.size()) {
    Variant old = std::move(expandos_[row].value);  // released after the row is marked
    expandos_[row].value.Clear();
    expandos_[row].value.type = VT_DELETED;
  }
  // A negative id beyond the rows also answers S_OK.
  return S_OK;
}

int HtmlExternal::AcceptedCallKind(std::int32_t id) const {
  // Id 0 and every expando id answer -1.
  if (id < 1 || static_cast<std::size_t>(id) > rows_.size()) return -1;
  return rows_[static_cast<std::size_t>(id - 1)].second.acceptedKind;
}

void HtmlExternal::SetWindow(HtmlWindow* window) {
  // The same window twice does not reach the table again.
  if (window == window_) return;
  window_ = window;
  if (table_ != nullptr) table_->SetWindow(window);
}

void HtmlExternal::Progress(std::uint64_t index, std::uint64_t count) {
  if (table_ == nullptr) return;
  core::PropertyStore& store = Store(*table_);
  // For example, index 57 of 300 stores installCurrent 5 and installTotal 300; without a table
  // nothing is stored.
  store.SetNumber("installCurrent", index / 10);
  store.SetNumber("installTotal", count);
}

void HtmlExternal::Error(int systemError) { lastUnpackError_ = plat::StatusFromErrno(systemError); }

}  // namespace stubframework::htmlui
