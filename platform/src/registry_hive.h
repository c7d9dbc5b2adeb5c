// One hive: an SQLite database file shared by every process of the machine, with the rows that
// make up keys and values. Private to the registry.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plat/registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plat::reg::detail {

// An SQLite failure inside a hive operation; turned into a Status at the hive's boundary.
struct SqlError {
  int code;
};

// A cached prepared statement, reset when it goes out of scope.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t v);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, const std::vector<std::uint8_t>& data);
  bool Step();  // true while a row is available
  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::vector<std::uint8_t> Blob(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

// A connection with its statement cache.
class Db {
 public:
  static std::unique_ptr<Db> Open(const std::string& file, bool create, int& rc);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Statement Prepare(const char* sql);  // `sql` is a literal: the cache keys on its address
  void Exec(const char* sql);
  bool ReadOnly() const;
  // Lets go of a connection inherited through fork() without touching the parent's files.
  void Abandon();

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

struct KeyRow {
  std::int64_t id;
  std::string name;
};

using ValueRow = NamedValue;

// A subkey as the enumeration by index finds it: `uname` is where the next one is sought from.
struct ChildPlace {
  std::string name;
  std::string uname;
};

// A value as the enumeration by index finds it: the next one is sought after `id`.
struct ValuePlace {
  std::int64_t id;
  ValueRow row;
};

// The row operations the keys are built from. Each throws SqlError on failure.
namespace rows {
bool KeyExists(Db& db, std::int64_t id);
std::optional<KeyRow> FindChild(Db& db, std::int64_t parent, std::string_view name);
std::int64_t InsertKey(Db& db, std::int64_t parent, std::string_view name);
bool HasChildren(Db& db, std::int64_t id);
std::optional<ChildPlace> ChildAt(Db& db, std::int64_t parent, std::int64_t index);
std::optional<ChildPlace> ChildAfter(Db& db, std::int64_t parent, std::string_view uname);
std::vector<std::string> ChildNames(Db& db, std::int64_t parent);
std::optional<Value> GetValue(Db& db, std::int64_t key, std::string_view name);
void SetValue(Db& db, std::int64_t key, std::string_view name, const Value& value);
bool DeleteValue(Db& db, std::int64_t key, std::string_view name);
std::optional<ValuePlace> ValueAt(Db& db, std::int64_t key, std::int64_t index, bool withData);
std::optional<ValuePlace> ValueAfter(Db& db, std::int64_t key, std::int64_t id, bool withData);
std::vector<ValueRow> Values(Db& db, std::int64_t key, bool withData);
void DeleteKeyTree(Db& db, std::int64_t id);   // the key and everything below it
void EmptyKey(Db& db, std::int64_t id);        // everything below the key; the key stays
void DeleteSingleKey(Db& db, std::int64_t id);  // a key without subkeys, with its values
}  // namespace rows

// Row ids of the roots; every hive has them from the start.
std::int64_t RootRowId(Root root);

class Hive {
 public:
  Hive(std::string file, bool machine) : file_(std::move(file)), machine_(machine) {}
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  const std::string& file() const { return file_; }
  bool machine() const { return machine_; }

  // Runs `fn(Db&)` in a read transaction. A hive whose file does not exist reads as a fresh one
  // (roots and the keys Windows always has) without creating anything. With kAnyGeneration (a
  // key being opened) the file is looked at afresh; open keys trust the connection they have.
  template <class Fn>
  Status Read(std::uint64_t generation, Fn&& fn) {
    std::lock_guard lock(mutex_);
    Db* db = nullptr;
    if (Status s = Connect(false, generation == kAnyGeneration, db); s != kSuccess) return s;
    if (generation != kAnyGeneration && generation != generation_) return kKeyDeleted;
    return Transact(*db, "BEGIN", fn);
  }

  // Runs `fn(Db&)` in a write transaction, creating the file on first use.
  template <class Fn>
  Status Write(std::uint64_t generation, Fn&& fn) {
    std::lock_guard lock(mutex_);
    ++writes_;  // ends the enumeration marks, whatever the outcome
    Db* db = nullptr;
    if (Status s = Connect(true, generation == kAnyGeneration, db); s != kSuccess) return s;
    if (generation != kAnyGeneration && generation != generation_) return kKeyDeleted;
    return Transact(*db, "BEGIN IMMEDIATE", fn);
  }

  // Changes whenever the file behind the hive is replaced, which ends the life of open keys.
  std::uint64_t generation() {
    std::lock_guard lock(mutex_);
    return generation_;
  }
  static constexpr std::uint64_t kAnyGeneration = ~std::uint64_t{0};

  // Enumeration by index, as RegEnumKeyEx and RegEnumValue: asking for the index after the one
  // asked for last seeks on from where that one was, so that a whole enumeration costs in
  // proportion to the count. Any change to the hive since, by this process or another, makes
  // it count from the start again. Call only inside Read's function (mutex_ held).
  std::optional<std::string> ChildAtIndex(Db& db, std::int64_t parent, std::int64_t index);
  std::optional<ValueRow> ValueAtIndex(Db& db, std::int64_t key, std::int64_t index,
                                       bool withData);

 private:
  // What the hive's content was seen as: the connection, other connections' commits
  // (data_version) and this process's own writes.
  struct Version {
    const Db* db = nullptr;
    std::uint64_t connection = 0;
    std::int64_t dataVersion = 0;
    std::uint64_t writes = 0;
    bool operator==(const Version&) const = default;
  };
  // Where the last enumeration of a key's subkeys or values stopped.
  struct EnumMark {
    Version version;
    std::int64_t index = 0;
    std::int64_t lastId = 0;  // values
    std::string lastUname;    // subkeys
  };
  Version CurrentVersion(Db& db);
  // The mark of `owner`'s last enumeration when it stopped at index - 1 of an unchanged hive.
  const EnumMark* MarkBefore(std::unordered_map<std::int64_t, EnumMark>& marks,
                             std::int64_t owner, std::int64_t index, const Version& now);
  static void SetMark(std::unordered_map<std::int64_t, EnumMark>& marks, std::int64_t owner,
                      EnumMark mark);

  template <class Fn>
  Status Transact(Db& db, const char* begin, Fn& fn) {
    Status result = kSuccess;
    bool open = false;
    try {
      db.Exec(begin);
      open = true;
      result = fn(db);
      db.Exec(result == kSuccess ? "COMMIT" : "ROLLBACK");
      return result;
    } catch (const SqlError& e) {
      if (open) RollBackQuietly(db);
      return Failed(e.code);
    }
  }

  Status Connect(bool forWrite, bool recheckFile, Db*& db);
  Status OpenFile(bool forWrite);
  Status Failed(int sqliteCode);
  void RollBackQuietly(Db& db);
  Db& MemoryDb();

  const std::string file_;
  const bool machine_;
  std::mutex mutex_;
  std::unique_ptr<Db> fileDb_;
  std::unique_ptr<Db> memoryDb_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::uint64_t forks_ = 0;  // ForkCount() when the connections were made
  std::uint64_t generation_ = 0;
  // All guarded by mutex_.
  std::uint64_t connections_ = 0;  // connections made, so that a new one is never taken for old
  std::uint64_t writes_ = 0;
  std::unordered_map<std::int64_t, EnumMark> childMarks_;  // by parent key row
  std::unordered_map<std::int64_t, EnumMark> valueMarks_;  // by key row
};

// The hive behind a root, shared within the process (keyed on its file's path).
std::shared_ptr<Hive> HiveFor(Root root);

// Turns an SQLite result code into the registry's status.
Status StatusFromSqlite(int code);

}  // namespace plat::reg::detail
