/*
 * Reads an installer database through libmsi into plain row structs and turns its Directory table
 * into target folders. Package::Open opens the database read-only. ReadTables must run before the
 * row accessors or CountRows give anything, since it fills both the rows and the list of table
 * names. Each query runs through ForEachRow, which bounds the row count and frees libmsi's errors.
 * ResolveDirectories maps each directory id to a root plus plain names below it, and
 * StandardFolders supplies roots for the well-known folder properties.
 */
#include "msi_package.h"

#include <libmsi.h>

#include <algorithm>
#include <functional>

#include "plat/folders.h"

namespace plat::msi {
namespace {

// Databases hold at most this many rows per table here; more is not a package but an attack.
constexpr std::size_t kMaxRows = 1u << 20;

std::string TakeError(GError* error) {
  // Takes ownership of the GError and frees it; a null error becomes "unknown error".
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

std::string FieldString(LibmsiRecord* record, guint field) {
  // A null field reads as "", the same as an empty string.
  if (libmsi_record_is_null(record, field)) return {};
  gchar* text = libmsi_record_get_string(record, field);
  std::string value = text ? text : "";
  g_free(text);
  return value;
}

// Runs a query and hands every row to `row`; false with `error` when the query fails.
bool ForEachRow(LibmsiDatabase* db, const std::string& sql,
                const std::function<void(LibmsiRecord*)>& row, std::string& error) {
  GError* gerror = nullptr;
  // GPtr releases the query on every return path, including the error returns.
  GPtr<LibmsiQuery> query(libmsi_query_new(db, sql.c_str(), &gerror));
  if (!query) {
    error = TakeError(gerror);
    return false;
  }
  if (!libmsi_query_execute(query.get(), nullptr, &gerror)) {
    error = TakeError(gerror);
    return false;
  }
  for (std::size_t count = 0;; ++count) {
    // At most kMaxRows rows are handed to `row` before the call fails with "too many rows".
    if (count == kMaxRows) {
      error = "too many rows";
      return false;
    }
    GPtr<LibmsiRecord> record(libmsi_query_fetch(query.get(), &gerror));
    // A null record ends the loop, whether the rows are used up or the fetch failed.
    if (!record) break;
    row(record.get());
  }
  if (gerror) g_error_free(gerror);  // the end of the rows comes as an error
  return true;
}

}  // namespace

// For example, root "/opt" with names {"App", "bin"} gives "/opt/App/bin".
std::string TargetDir::Path() const {
  std::string path = root;
  for (const auto& name : names) path += "/" + name;
  return path;
}

std::unique_ptr<Package> Package::Open(const std::string& path, std::string& error) {
  GError* gerror = nullptr;
  // On success the Package's GPtr takes over the database and unrefs it.
  LibmsiDatabase* db = libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &gerror);
  if (!db) {
    error = TakeError(gerror);
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it and new is used here.
  return std::unique_ptr<Package>(new Package(db));
}

bool Package::ReadTables(std::string& error) {
  LibmsiDatabase* db = db_.get();
  // The && chain stops at the first failing query with `error` set. Tables read before it keep
  // their rows, and later ones stay empty. Each call appends, so a second call duplicates the
  // rows.
  return ForEachRow(db, "SELECT `Name` FROM `_Tables`",
                    [&](LibmsiRecord* r) { tables_.push_back(FieldString(r, 1)); }, error) &&
         ForEachRow(db, "SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`",
                    [&](LibmsiRecord* r) {
                      directories_.push_back({FieldString(r, 1), FieldString(r, 2), FieldString(r, 3)});
                    }, error) &&
         ForEachRow(db, "SELECT `Component`, `Directory_`, `Condition` FROM `Component`",
                    [&](LibmsiRecord* r) {
                      components_.push_back({FieldString(r, 1), FieldString(r, 2), FieldString(r, 3)});
                    }, error) &&
         ForEachRow(db, "SELECT `File`, `Component_`, `FileName`, `FileSize`, `Sequence` FROM `File`",
                    [&](LibmsiRecord* r) {
                      // The field numbers follow the column order of the SELECT: 4 is FileSize and
                      // 5 is Sequence.
                      files_.push_back({FieldString(r, 1), FieldString(r, 2), FieldString(r, 3),
                                        libmsi_record_get_int(r, 4), libmsi_record_get_int(r, 5)});
                    }, error) &&
         ForEachRow(db, "SELECT `DiskId`, `LastSequence`, `Cabinet` FROM `Media` ORDER BY `DiskId`",
                    [&](LibmsiRecord* r) {
                      media_.push_back({libmsi_record_get_int(r, 1), libmsi_record_get_int(r, 2),
                                        FieldString(r, 3)});
                    }, error);
}

std::size_t Package::CountRows(const std::string& table) {
  std::size_t rows = 0;
  std::string ignored;
  // A table name goes into the SQL only if it appears in the _Tables list. Before ReadTables that
  // list is empty, so every count is 0.
  if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) return 0;
  // A query error is ignored, and the rows counted so far are returned.
  ForEachRow(db_.get(), "SELECT * FROM `" + table + "`", [&](LibmsiRecord*) { ++rows; }, ignored);
  return rows;
}

std::map<std::string, std::string> Package::Properties() {
  std::map<std::string, std::string> properties;
  std::string ignored;
  ForEachRow(db_.get(), "SELECT `Property`, `Value` FROM `Property`", [&](LibmsiRecord* r) {
    // If a property name repeats, the last row's value wins.
    properties[FieldString(r, 1)] = FieldString(r, 2);
  }, ignored);
  return properties;
}

GPtr<GInputStream> Package::OpenStream(const std::string& name, std::string& error) {
  GError* gerror = nullptr;
  GPtr<LibmsiQuery> query(
      libmsi_query_new(db_.get(), "SELECT `Data` FROM `_Streams` WHERE `Name` = ?", &gerror));
  if (!query) {
    error = TakeError(gerror);
    return nullptr;
  }
  GPtr<LibmsiRecord> param(libmsi_record_new(1));
  libmsi_record_set_string(param.get(), 1, name.c_str());
  if (!libmsi_query_execute(query.get(), param.get(), &gerror)) {
    error = TakeError(gerror);
    return nullptr;
  }
  GPtr<LibmsiRecord> record(libmsi_query_fetch(query.get(), &gerror));
  if (!record) {
    error = "no stream named " + name;
    if (gerror) g_error_free(gerror);
    return nullptr;
  }
  GPtr<GInputStream> stream(libmsi_record_get_stream(record.get(), 1));
  if (!stream) error = "stream " + name + " cannot be read";
  return stream;
}

bool IsPlainName(const std::string& name) {
  // The explicit length of 3 keeps the NUL in the set; a plain literal would end before it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string LongName(const std::string& name, bool hasSourcePart) {
  std::string target = name;
  if (hasSourcePart) {
    // For example, "PROGRA~1|Program Files:src" becomes "PROGRA~1|Program Files" here and then
    // "Program Files".
    if (auto colon = target.find(':'); colon != std::string::npos) target.resize(colon);
  }
  if (auto bar = target.find('|'); bar != std::string::npos) target = target.substr(bar + 1);
  return target;
}

std::optional<std::map<std::string, TargetDir>> ResolveDirectories(
    const std::vector<DirectoryRow>& rows, const std::map<std::string, std::string>& roots,
    const std::string& defaultRoot, std::string& error) {
  std::map<std::string, const DirectoryRow*> byId;
  // If an id appears twice, the last row wins.
  for (const auto& row : rows) byId[row.id] = &row;
  std::map<std::string, TargetDir> resolved;
  // Resolves one directory, its parents first; the depth bound stops loops in the table.
  std::function<bool(const std::string&, std::size_t)> resolve = [&](const std::string& id,
                                                                      std::size_t depth) {
    // Results are memoised, so a parent shared by many directories is resolved once.
    if (resolved.count(id)) return true;
    // A chain longer than the number of rows must repeat an id. For example, with A's parent B and
    // B's parent A, depth reaches 3 while there are 2 rows.
    if (depth > byId.size()) {
      error = "the Directory table loops at " + id;
      return false;
    }
    auto it = byId.find(id);
    if (it == byId.end()) {
      error = "unknown directory " + id;
      return false;
    }
    const DirectoryRow& row = *it->second;
    // A directory named in `roots` takes that folder as given and ignores its parent and
    // DefaultDir.
    if (auto root = roots.find(id); root != roots.end()) {
      resolved[id] = {root->second, {}};
      return true;
    }
    // A row with no parent, or with itself as parent, is a root and goes to defaultRoot.
    if (row.parent.empty() || row.parent == row.id) {
      resolved[id] = {defaultRoot, {}};
      return true;
    }
    if (!resolve(row.parent, depth + 1)) return false;
    // This copies the parent's target, so adding a name leaves the parent unchanged.
    TargetDir dir = resolved[row.parent];
    std::string name = LongName(row.defaultDir, true);
    // "." puts the directory in its parent's folder without adding a name.
    if (name != ".") {
      if (!IsPlainName(name)) {
        error = "directory " + id + " has the name '" + name + "', which leaves its folder";
        return false;
      }
      dir.names.push_back(name);
    }
    resolved[id] = dir;
    return true;
  };
  // Each row is resolved, so one bad row fails the whole map.
  for (const auto& row : rows) {
    if (!resolve(row.id, 0)) return std::nullopt;
  }
  return resolved;
}

std::map<std::string, std::string> StandardFolders() {
  std::string programFilesX86 = GetFolder(Folder::ProgramFilesX86);
  std::string programFiles = GetFolder(Folder::ProgramFiles);
  // ProgramFilesFolder maps to the x86 folder and ProgramFiles64Folder to the native one, and each
  // Common Files folder lies inside its Program Files folder.
  return {
      {"ProgramFilesFolder", programFilesX86},
      {"ProgramFiles64Folder", programFiles},
      {"CommonFilesFolder", programFilesX86 + "/Common Files"},
      {"CommonFiles64Folder", programFiles + "/Common Files"},
      {"AppDataFolder", GetFolder(Folder::AppData)},
      {"LocalAppDataFolder", GetFolder(Folder::LocalAppData)},
      {"CommonAppDataFolder", GetFolder(Folder::CommonAppData)},
      {"DesktopFolder", GetFolder(Folder::Desktop)},
      {"ProgramMenuFolder", GetFolder(Folder::Programs)},
      {"TempFolder", GetFolder(Folder::Temp)},
  };
}

}  // namespace plat::msi
