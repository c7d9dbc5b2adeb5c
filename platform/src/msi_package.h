// Reading an installer database with libmsi: the tables that say which file goes where, the
// resolution of the Directory table, and the cabinets of the Media table.
//
// Threads: a Package is used by one thread at a time.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _LibmsiDatabase LibmsiDatabase;

namespace plat::msi {

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct DirectoryRow {
  std::string id, parent, defaultDir;
};
struct ComponentRow {
  std::string id, directory, condition;
};
struct FileRow {
  std::string key;  // the file's name inside its cabinet
  std::string component, fileName;
  std::int64_t size = 0;
  int sequence = 0;
};
struct MediaRow {
  int diskId = 0, lastSequence = 0;
  std::string cabinet;  // "#name" for a stream of the database, else a file beside it
};

// Where a directory of the database goes: a trusted root (a special folder or a path given in the
// property text) and names below it, each a single plain name.
struct TargetDir {
  std::string root;
  std::vector<std::string> names;
  std::string Path() const;
};

class Package {
 public:
  // Opens the database read-only; null (with `error` filled) when it is not one.
  static std::unique_ptr<Package> Open(const std::string& path, std::string& error);

  // Reads the rows of the tables; false with `error` when a needed table cannot be read.
  bool ReadTables(std::string& error);
  // Rows of a table that this service does not apply (registry, shortcuts, custom actions).
  // Missing tables have no rows.
  std::size_t CountRows(const std::string& table);
  // The Property table.
  std::map<std::string, std::string> Properties();

  const std::vector<DirectoryRow>& directories() const { return directories_; }
  const std::vector<ComponentRow>& components() const { return components_; }
  const std::vector<FileRow>& files() const { return files_; }
  const std::vector<MediaRow>& media() const { return media_; }

  // A stream of the database (an embedded cabinet); null when missing.
  GPtr<GInputStream> OpenStream(const std::string& name, std::string& error);

 private:
  explicit Package(LibmsiDatabase* db) : db_(db) {}
  GPtr<LibmsiDatabase> db_;
  std::vector<DirectoryRow> directories_;
  std::vector<ComponentRow> components_;
  std::vector<FileRow> files_;
  std::vector<MediaRow> media_;
  std::vector<std::string> tables_;
};

// True for a name that stays in its folder: not empty, not "." or "..", no separators.
bool IsPlainName(const std::string& name);
// The long name of a "short|long" name (the target part of "target:source" first).
std::string LongName(const std::string& name, bool hasSourcePart);

// Resolves every directory of the table. `roots` maps directory ids to absolute folders (the
// property text's directory properties and the standard folders); TARGETDIR falls back to
// `defaultRoot`. Returns nullopt with `error` when a name would leave its folder or the table
// loops.
std::optional<std::map<std::string, TargetDir>> ResolveDirectories(
    const std::vector<DirectoryRow>& rows, const std::map<std::string, std::string>& roots,
    const std::string& defaultRoot, std::string& error);

// The standard folder properties mapped to this machine's special folders.
std::map<std::string, std::string> StandardFolders();

}  // namespace plat::msi
