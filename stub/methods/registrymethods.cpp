// The "Registry" rows of the common table. Registry texts are data: they are logged as message
// text and never used as a format.
#include <vector>

#include "plat/ascii.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "stub/core/productinfo.h"
#include "stub/core/registry.h"
#include "stub/methods/commonmethods.h"
#include "stub/methods/methodsupport.h"

namespace stubframework::htmlui {
namespace {

// A registry walk goes no deeper, and visits no more keys, than this.
constexpr int kMaxSearchDepth = 512;
// Both limits make a search end with false instead of running on. The key count covers the whole
// walk, and a key at the depth limit is still checked for the value but its subkeys are never
// listed.
constexpr std::size_t kMaxSearchKeys = 100000;

// The script's boolean as the log shows it (VARIANT_BOOL: true is -1).
int ScriptBool(bool value) { return value ? -1 : 0; }

// Turns the script's flag into the view searchRegKey opens its start key in; false picks the
// 32-bit view.
plat::reg::View ViewFor(bool view64) { return view64 ? plat::reg::View::Bits64 : plat::reg::View::Bits32; }

// The list entries, lower-cased; empty entries match nothing and are left out.
std::vector<std::string> SuffixList(const std::string& text) {
  std::vector<std::string> list;
  std::size_t start = 0;
  // Splits on ';'. For "a;;B" the loop pushes "a", skips the empty piece between the separators
  // and pushes "b", giving {"a", "b"}. An empty text gives an empty list, and with that list
  // RegistrySearch::Run returns false at once.
  while (start <= text.size()) {
    // Without a further ';' the rest of the text is the last piece.
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) list.push_back(plat::ascii::Lower(text.substr(start, end - start)));
    start = end + 1;
  }
  return list;
}

// Finds a key below the start that has the value and whose relative path ends with one of the
// suffixes. Depth-first in enumeration order; keys that have the value are not descended into.
class RegistrySearch {
 public:
  // visited_ starts at zero here and is never reset, so the key limit covers one Run; a second Run
  // on the same object would continue the count.
  RegistrySearch(std::vector<std::string> suffixes, std::string valueName)
      : suffixes_(std::move(suffixes)), valueName_(std::move(valueName)) {}

  // An empty suffix list answers false without touching the registry. The start key is visited
  // with an empty relative path, so if it holds the value Matches rejects it and its subkeys are
  // not searched.
  bool Run(const plat::reg::Key& start) { return !suffixes_.empty() && Visit(start, "", 0); }

 private:
  // Returns true as soon as one key matches; the return inside the loop then unwinds every level
  // without visiting the remaining siblings.
  bool Visit(const plat::reg::Key& key, const std::string& relative, int depth) {
    if (++visited_ > kMaxSearchKeys) return false;
    plat::reg::Value ignored;
    // Only the value's presence counts, and its data is thrown away. A key that holds the value
    // ends its branch either way: a path that does not match returns false and its subkeys are
    // never listed.
    if (key.QueryValue(valueName_, ignored) == plat::kSuccess) return Matches(relative);
    if (depth >= kMaxSearchDepth) return false;
    std::vector<std::string> names;
    // A key whose subkeys cannot be listed is a dead end for this branch only; the caller goes on
    // with its other subkeys.
    if (key.SubKeyNames(names) != plat::kSuccess) return false;
    for (const std::string& name : names) {
      plat::reg::Key sub;
      // A subkey that cannot be opened for reading is skipped, and its siblings are still tried.
      if (key.OpenSub(name, plat::reg::Access::Read, sub) != plat::kSuccess) continue;
      // The relative path always ends with a backslash, e.g. "A\\B\\" for B under child A. Matches
      // depends on that final character.
      if (Visit(sub, relative + name + "\\", depth + 1)) return true;
    }
    return false;
  }

  // The characters before the path's final "\" against each entry shorter than the path.
  bool Matches(const std::string& relative) const {
    // Only the start key has an empty relative path.
    if (relative.empty()) return false;
    const std::string lower = plat::ascii::Lower(relative);
    for (const std::string& entry : suffixes_) {
      // The entry must be shorter than the path with its final backslash, which keeps the start
      // offset below from going under zero.
      if (entry.size() >= lower.size()) continue;
      // Both sides are lower-case, so the test ignores ASCII case. For "Foo\\Bar\\" (8 characters)
      // and entry "bar", the comparison starts at 8 - 1 - 3 = 4 and matches. It compares
      // characters, not whole key names, so "ar" matches too.
      if (lower.compare(lower.size() - 1 - entry.size(), entry.size(), entry) == 0) return true;
    }
    return false;
  }

  std::vector<std::string> suffixes_;
  std::string valueName_;
  std::size_t visited_ = 0;
};

HResult getBaseRegKey(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetBaseRegKey");
  // The empty type list means no arguments. The check comes after the entry record, so a refused
  // call still logs "EMGetBaseRegKey".
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  const std::string key = table.app().product.baseKey();
  LogDebug(table, "EMGetBaseRegKey %s", key.c_str());
  return Return(result, Variant::String(key));
}

HResult getDataFromReg(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetDataFromReg");
  // The type list is indexed like args, which holds the script's arguments last first: args[1] is
  // the key and args[0] the value name.
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR, VT_BSTR}); hr != S_OK) return hr;
  const std::string& key = args.args[1].str;
  const std::string& valueName = args.args[0].str;
  // A value that cannot be read comes back as an empty string, the same answer as an empty value.
  const std::string data = utils::ReadRegValue(key, valueName).value_or("");
  LogDebug(table, "EMGetDataFromReg args %s %s, Result %s", valueName.c_str(), key.c_str(), data.c_str());
  return Return(result, Variant::String(data));
}

HResult setDataToReg(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  LogDebug(table, "EMSetDataToReg");
  // In script order the arguments are key, value name, data and view64, the reverse of this list.
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BOOL, VT_BSTR, VT_BSTR, VT_BSTR}); hr != S_OK)
    return hr;
  const std::string& key = args.args[3].str;
  const std::string& valueName = args.args[2].str;
  const std::string& data = args.args[1].str;
  const bool view64 = args.args[0].boolean;
  // The write's outcome is not checked: the call logs the same line and returns S_OK whether or
  // not the value was stored.
  utils::WriteRegValue(key, valueName, data, view64);
  LogDebug(table, "EMSetDataToReg %d, %s, %s, %s", ScriptBool(view64), data.c_str(), valueName.c_str(),
           key.c_str());
  return S_OK;
}

HResult deleteRegKey(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  LogDebug(table, "EMDeleteRegKey");
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BOOL, VT_BSTR}); hr != S_OK) return hr;
  const std::string& key = args.args[1].str;
  const bool view64 = args.args[0].boolean;
  // As with the write, the outcome is not checked, and S_OK is returned either way.
  utils::DeleteRegKey(key, view64);
  LogDebug(table, "EMDeleteRegKey %d, %s", ScriptBool(view64), key.c_str());
  return S_OK;
}

HResult searchRegKey(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMSearchRegKey");
  // In script order the arguments are view64, key, suffixes and value name; args[3] is therefore
  // the boolean.
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR, VT_BSTR, VT_BSTR, VT_BOOL});
      hr != S_OK)
    return hr;
  const bool view64 = args.args[3].boolean;
  const std::string& key = args.args[2].str;
  const std::string& suffixes = args.args[1].str;
  const std::string& valueName = args.args[0].str;
  LogDebug(table, "EMSearchRegKey %d %s %s %s", ScriptBool(view64), key.c_str(), suffixes.c_str(),
           valueName.c_str());
  plat::reg::Key start;
  bool found = false;
  // A start key that cannot be opened gives false, the same answer as a search that finds nothing.
  if (utils::OpenRegKey(key, plat::reg::Access::Read, ViewFor(view64), start))
    found = RegistrySearch(SuffixList(suffixes), valueName).Run(start);
  return Return(result, Variant::Bool(found));
}

// ---- startRegApps ------------------------------------------------------------------------

constexpr std::size_t kMaxRegAppNameLength = 49;
constexpr std::size_t kMaxRegAppDataBytes = 2000;  // UTF-16 with its terminating null
// A value is taken as a command only if its name starts with this prefix, compared
// case-sensitively. With the 49-character limit that leaves at most 43 further characters.
constexpr char kRegAppPrefix[] = "regApp";

// The command lines the installed product left for the end of the installation, in the
// order of its values.
std::vector<std::string> RegisteredApps(const std::string& appKey) {
  // Reads HKLM in the 32-bit view whatever view the other rows use. Any failure to open or to list
  // the values gives an empty list, so nothing is started.
  std::vector<std::string> commands;
  plat::reg::Key key;
  if (plat::reg::Key::Open(plat::reg::Root::LocalMachine, appKey, plat::reg::Access::Read,
                           plat::reg::View::Bits32, key) != plat::kSuccess)
    return commands;
  std::vector<plat::reg::NamedValue> values;
  if (key.AllValues(values) != plat::kSuccess) return commands;
  for (const plat::reg::NamedValue& value : values) {
    if (value.name.rfind(kRegAppPrefix, 0) != 0 || value.name.size() > kMaxRegAppNameLength) continue;
    // Data over the limit is skipped, not cut short.
    if (value.value.data.size() > kMaxRegAppDataBytes) continue;
    commands.push_back(utils::ValueAsText(value.value));
  }
  return commands;
}

// Deletes the guid subtree under parent, which holds the key RegisteredApps read, together with
// all its values. If parent cannot be opened for writing, the subtree is left alone.
void ForgetRegisteredApps(const std::string& parent, const std::string& guid) {
  plat::reg::Key key;
  if (plat::reg::Key::Open(plat::reg::Root::LocalMachine, parent, plat::reg::Access::Write,
                           plat::reg::View::Bits32, key) == plat::kSuccess)
    key.DeleteTree(guid);
}

void StartRegisteredApp(ExternalMethods& table, const std::string& commandLine) {
  // argv[0] is the program. For argv {"setup.exe", "/x", "y"} the debug line below shows " /x y",
  // with a space in front of each parameter.
  const std::vector<std::string> argv = plat::SplitCommandLine(commandLine);
  std::string parameters;
  for (std::size_t i = 1; i < argv.size(); ++i) parameters += " " + argv[i];
  LogDebug(table, "%s", parameters.c_str());
  // An empty command line is logged as failed without calling StartElevated.
  const bool started = !argv.empty() && plat::StartElevated(argv);
  LogDebug(table, "EMStartRegApps: %s with result %s", commandLine.c_str(), started ? "success" : "failed");
}

HResult startRegApps(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  // Unlike the other rows, the call is checked before the entry record, so a refused call logs
  // nothing.
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  LogDebug(table, "EMStartRegApps");
  const std::string record = table.app().product.baseKey() + "\\ResumeManager";
  // Both values come from the product's ResumeManager key. A missing value reads as empty, and the
  // check below ends the call if either one is empty.
  const std::string guid = utils::ReadRegValue(record, "guid").value_or("");
  const std::string launchOnExit = utils::ReadRegValue(record, "launchOnExit").value_or("");
  LogDebug(table, "%s", "Software");
  const std::string appKey = "Software" + launchOnExit;
  // Without the identifier inside the key there is no parent to clean up and nothing to start.
  const std::size_t at = guid.empty() ? std::string::npos : appKey.find(guid);
  // at == 0 is refused because parent is cut at at - 1.
  if (launchOnExit.empty() || at == std::string::npos || at == 0) return S_OK;
  // For launchOnExit "\\X\\G" and guid "G", appKey is "Software\\X\\G", at is 11 and parent is
  // "Software\\X". The character just before the guid, here the separator, is dropped.
  const std::string parent = appKey.substr(0, at - 1);
  LogDebug(table, "%s", parent.c_str());
  const std::vector<std::string> commands = RegisteredApps(appKey);
  // The commands are read first and the key is removed before any of them starts, so the entries
  // are gone from the registry even if a start fails.
  ForgetRegisteredApps(parent, guid);
  for (const std::string& command : commands) StartRegisteredApp(table, command);
  return S_OK;
}

}  // namespace

// Each row is registered with the kind its handler passes to AcceptCall; getDataFromReg and
// searchRegKey also accept property reads.
void RegisterRegistryMethods(ExternalMethods& table) {
  table.Register("getBaseRegKey", getBaseRegKey, kMethodCall);
  table.Register("getDataFromReg", getDataFromReg, kMethodOrGetCall);
  table.Register("setDataToReg", setDataToReg, kMethodCall);
  table.Register("deleteRegKey", deleteRegKey, kMethodCall);
  table.Register("searchRegKey", searchRegKey, kMethodOrGetCall);
  table.Register("startRegApps", startRegApps, kMethodCall);
}

}  // namespace stubframework::htmlui
