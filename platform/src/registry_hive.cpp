#include "registry_hive.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "registry_text.h"

namespace plat::reg::detail {

namespace {

constexpr int kBusyTimeoutMs = 30000;
constexpr int kSchemaVersion = 1;
// Values in the order they were first set, key by key, so that listing them sorts nothing. Hives
// made before it get it when first opened for writing; readers do without it (at some cost).
constexpr const char* kValuesInOrder = "CREATE INDEX IF NOT EXISTS vals_in_order ON vals(key, id)";
// Keys whose enumeration place is remembered; more are forgotten all at once.
constexpr std::size_t kMaxEnumMarks = 64;

void Check(int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw SqlError{rc};
}

// The roots, then the keys that a Windows machine always has. Ids are fixed so that keys opened
// before the file existed stay valid once it does.
struct SeedKey {
  std::int64_t id;
  std::int64_t parent;
  const char* name;
};
constexpr SeedKey kSeedKeys[] = {
    {1, 0, "HKEY_CURRENT_USER"},
    {2, 0, "HKEY_LOCAL_MACHINE"},
    {3, 0, "HKEY_USERS"},
    {4, 0, "HKEY_CURRENT_CONFIG"},
    {5, 0, "HKEY_DYN_DATA"},
    {6, 1, "Software"},
    {7, 2, "SOFTWARE"},
    {8, 7, "Classes"},
    {9, 7, "Microsoft"},
    {10, 9, "Windows"},
    {11, 10, "CurrentVersion"},
    {12, 7, "WOW6432Node"},
    {13, 12, "Microsoft"},
    {14, 13, "Windows"},
    {15, 14, "CurrentVersion"},
    {16, 2, "SYSTEM"},
};

void CreateSchema(Db& db) {
  db.Exec(
      "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, "
      "name TEXT NOT NULL, uname TEXT NOT NULL)");
  db.Exec("CREATE UNIQUE INDEX keys_by_parent ON keys(parent, uname)");
  db.Exec(
      "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, "
      "name TEXT NOT NULL, uname TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL)");
  db.Exec("CREATE UNIQUE INDEX vals_by_key ON vals(key, uname)");
  db.Exec(kValuesInOrder);
  for (const auto& k : kSeedKeys) {
    db.Prepare("INSERT INTO keys(id, parent, name, uname) VALUES(?1, ?2, ?3, ?4)")
        .Bind(1, k.id)
        .Bind(2, k.parent)
        .Bind(3, k.name)
        .Bind(4, UpperCase(k.name))
        .Step();
  }
  db.Exec("PRAGMA user_version = 1");
}

struct SchemaState {
  int version = 0;
  bool hasTables = false;
};

// Read in one statement, so that a schema another process creates meanwhile is seen whole.
SchemaState ReadSchemaState(Db& db) {
  auto st = db.Prepare(
      "SELECT (SELECT user_version FROM pragma_user_version), "
      "EXISTS(SELECT 1 FROM sqlite_master)");
  if (!st.Step()) return {};
  return {static_cast<int>(st.Int(0)), st.Int(1) != 0};
}

// Some pragmas need a moment alone with the file; the busy handler does not cover them.
void ExecRetryingBusy(Db& db, const char* sql) {
  for (int attempt = 0;; ++attempt) {
    try {
      db.Exec(sql);
      return;
    } catch (const SqlError& e) {
      if ((e.code & 0xFF) != SQLITE_BUSY || attempt >= 3000) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// Connections must not cross fork(): children see a new count and make their own.
std::atomic<std::uint64_t> forkCount{1};

std::uint64_t ForkCount() {
  static const bool registered = [] {
    pthread_atfork(nullptr, nullptr, [] { forkCount.fetch_add(1); });
    return true;
  }();
  (void)registered;
  return forkCount.load(std::memory_order_relaxed);
}

}  // namespace

// --- Statement ---

Statement::~Statement() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Statement& Statement::Bind(int index, std::int64_t v) {
  Check(sqlite3_bind_int64(stmt_, index, v));
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindBlob(int index, const std::vector<std::uint8_t>& data) {
  // A zero-length blob, not NULL, for empty data.
  Check(sqlite3_bind_blob(stmt_, index, data.empty() ? "" : static_cast<const void*>(data.data()),
                          static_cast<int>(data.size()), SQLITE_TRANSIENT));
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SqlError{rc};
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}

// --- Db ---

std::unique_ptr<Db> Db::Open(const std::string& file, bool create, int& rc) {
  sqlite3* raw = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  std::unique_ptr<Db> db(new Db(raw));  // owns the handle even when opening failed
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_extended_result_codes(raw, 0);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // Keep the -wal and -shm files when the last writer closes, so that users who may only read
  // the machine hive can still open it.
  int persist = 1;
  sqlite3_file_control(raw, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  return db;
}

Db::~Db() {
  if (!db_) return;
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void Db::Abandon() {
  statements_.clear();
  db_ = nullptr;
}

Statement Db::Prepare(const char* sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
    it = statements_.emplace(sql, stmt).first;
  }
  return Statement(it->second);
}

void Db::Exec(const char* sql) {
  auto st = Prepare(sql);
  while (st.Step()) {
  }
}

bool Db::ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

// --- rows ---

namespace rows {

bool KeyExists(Db& db, std::int64_t id) {
  return db.Prepare("SELECT 1 FROM keys WHERE id = ?1").Bind(1, id).Step();
}

std::optional<KeyRow> FindChild(Db& db, std::int64_t parent, std::string_view name) {
  auto st = db.Prepare("SELECT id, name FROM keys WHERE parent = ?1 AND uname = ?2");
  st.Bind(1, parent).Bind(2, UpperCase(name));
  if (!st.Step()) return std::nullopt;
  return KeyRow{st.Int(0), st.Text(1)};
}

std::int64_t InsertKey(Db& db, std::int64_t parent, std::string_view name) {
  auto st = db.Prepare("INSERT INTO keys(parent, name, uname) VALUES(?1, ?2, ?3) RETURNING id");
  st.Bind(1, parent).Bind(2, name).Bind(3, UpperCase(name));
  if (!st.Step()) throw SqlError{SQLITE_INTERNAL};
  const std::int64_t id = st.Int(0);
  while (st.Step()) {
  }
  return id;
}

bool HasChildren(Db& db, std::int64_t id) {
  return db.Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1").Bind(1, id).Step();
}

namespace {
// From a statement whose columns are name, uname.
std::optional<ChildPlace> ReadChildPlace(Statement& st) {
  if (!st.Step()) return std::nullopt;
  return ChildPlace{st.Text(0), st.Text(1)};
}
}  // namespace

std::optional<ChildPlace> ChildAt(Db& db, std::int64_t parent, std::int64_t index) {
  auto st = db.Prepare(
      "SELECT name, uname FROM keys WHERE parent = ?1 ORDER BY uname LIMIT 1 OFFSET ?2");
  st.Bind(1, parent).Bind(2, index);
  return ReadChildPlace(st);
}

std::optional<ChildPlace> ChildAfter(Db& db, std::int64_t parent, std::string_view uname) {
  auto st = db.Prepare(
      "SELECT name, uname FROM keys WHERE parent = ?1 AND uname > ?2 ORDER BY uname LIMIT 1");
  st.Bind(1, parent).Bind(2, uname);
  return ReadChildPlace(st);
}

std::vector<std::string> ChildNames(Db& db, std::int64_t parent) {
  auto st = db.Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY uname");
  st.Bind(1, parent);
  std::vector<std::string> names;
  while (st.Step()) names.push_back(st.Text(0));
  return names;
}

std::optional<Value> GetValue(Db& db, std::int64_t key, std::string_view name) {
  auto st = db.Prepare("SELECT type, data FROM vals WHERE key = ?1 AND uname = ?2");
  st.Bind(1, key).Bind(2, UpperCase(name));
  if (!st.Step()) return std::nullopt;
  Value v;
  v.type = static_cast<ValueType>(st.Int(0));
  v.data = st.Blob(1);
  return v;
}

void SetValue(Db& db, std::int64_t key, std::string_view name, const Value& value) {
  // An existing value keeps its name's case and its place in the enumeration.
  db.Prepare(
        "INSERT INTO vals(key, name, uname, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, uname) DO UPDATE SET type = excluded.type, data = excluded.data")
      .Bind(1, key)
      .Bind(2, name)
      .Bind(3, UpperCase(name))
      .Bind(4, static_cast<std::int64_t>(value.type))
      .BindBlob(5, value.data)
      .Step();
}

bool DeleteValue(Db& db, std::int64_t key, std::string_view name) {
  auto st = db.Prepare("DELETE FROM vals WHERE key = ?1 AND uname = ?2 RETURNING id");
  st.Bind(1, key).Bind(2, UpperCase(name));
  bool deleted = false;
  while (st.Step()) deleted = true;
  return deleted;
}

namespace {
ValueRow ReadValueRow(const Statement& st, bool withData) {
  ValueRow row;
  row.name = st.Text(0);
  row.value.type = static_cast<ValueType>(st.Int(1));
  if (withData) row.value.data = st.Blob(2);
  return row;
}

// From a statement whose columns are name, type, data, id.
std::optional<ValuePlace> ReadValuePlace(Statement& st, bool withData) {
  if (!st.Step()) return std::nullopt;
  return ValuePlace{st.Int(3), ReadValueRow(st, withData)};
}
}  // namespace

std::optional<ValuePlace> ValueAt(Db& db, std::int64_t key, std::int64_t index, bool withData) {
  auto st = db.Prepare(
      "SELECT name, type, data, id FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  st.Bind(1, key).Bind(2, index);
  return ReadValuePlace(st, withData);
}

std::optional<ValuePlace> ValueAfter(Db& db, std::int64_t key, std::int64_t id, bool withData) {
  auto st = db.Prepare(
      "SELECT name, type, data, id FROM vals WHERE key = ?1 AND id > ?2 ORDER BY id LIMIT 1");
  st.Bind(1, key).Bind(2, id);
  return ReadValuePlace(st, withData);
}

std::vector<ValueRow> Values(Db& db, std::int64_t key, bool withData) {
  auto st = db.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
  st.Bind(1, key);
  std::vector<ValueRow> rows;
  while (st.Step()) rows.push_back(ReadValueRow(st, withData));
  return rows;
}

void DeleteKeyTree(Db& db, std::int64_t id) {
  db.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM vals WHERE key IN tree")
      .Bind(1, id)
      .Step();
  db.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM keys WHERE id IN tree")
      .Bind(1, id)
      .Step();
}

void EmptyKey(Db& db, std::int64_t id) {
  std::vector<std::int64_t> children;
  {
    auto st = db.Prepare("SELECT id FROM keys WHERE parent = ?1");
    st.Bind(1, id);
    while (st.Step()) children.push_back(st.Int(0));
  }
  for (auto child : children) DeleteKeyTree(db, child);
  db.Prepare("DELETE FROM vals WHERE key = ?1").Bind(1, id).Step();
}

void DeleteSingleKey(Db& db, std::int64_t id) {
  db.Prepare("DELETE FROM vals WHERE key = ?1").Bind(1, id).Step();
  db.Prepare("DELETE FROM keys WHERE id = ?1").Bind(1, id).Step();
}

}  // namespace rows

std::int64_t RootRowId(Root root) {
  switch (root) {
    case Root::CurrentUser: return 1;
    case Root::LocalMachine: return 2;
    case Root::ClassesRoot: return 2;  // HKCR walks on from HKLM\SOFTWARE\Classes
    case Root::Users: return 3;
    case Root::CurrentConfig: return 4;
    case Root::DynData: return 5;
  }
  return 0;
}

Status StatusFromSqlite(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK: return kSuccess;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT: return kBadDb;
    case SQLITE_FULL: return kDiskFull;
    case SQLITE_NOMEM: return kOutOfMemory;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN: return kAccessDenied;
    default: return kIoFailed;
  }
}

// Why SQLite could not open a hive file: the system's answer for the file (or, when it is still
// to be created, its folder), else a lack of rights as before.
Status CantOpenReason(const std::string& file, bool forWrite) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  const std::string target =
      forWrite && !exists ? std::filesystem::path(file).parent_path().string() : file;
  if (::access(target.c_str(), forWrite ? W_OK : R_OK) != 0) return plat::StatusFromErrno(errno);
  return kAccessDenied;
}

// --- Hive ---

Hive::~Hive() {
  // A connection inherited through fork() belongs to the parent.
  if (forks_ != ForkCount()) {
    if (fileDb_) fileDb_->Abandon();
    if (memoryDb_) memoryDb_->Abandon();
  }
}

Db& Hive::MemoryDb() {
  if (!memoryDb_) {
    int rc = 0;
    memoryDb_ = Db::Open(":memory:", true, rc);
    if (!memoryDb_) throw SqlError{rc};
    CreateSchema(*memoryDb_);
    ++connections_;
  }
  return *memoryDb_;
}

Status Hive::Failed(int sqliteCode) {
  const Status status = StatusFromSqlite(sqliteCode);
  // A damaged or vanished file is looked at afresh on the next call.
  if (status == kBadDb || status == kIoFailed) fileDb_.reset();
  return status;
}

void Hive::RollBackQuietly(Db& db) {
  try {
    db.Exec("ROLLBACK");
  } catch (const SqlError&) {
    // Already rolled back by SQLite itself.
  }
}

Status Hive::Connect(bool forWrite, bool recheckFile, Db*& db) {
  if (forks_ != ForkCount()) {
    // Deliberately leaked: closing them would release the parent's locks.
    if (fileDb_) fileDb_.release()->Abandon();
    if (memoryDb_) memoryDb_.release()->Abandon();
    forks_ = ForkCount();
  }
  if (fileDb_ && !recheckFile) {
    if (forWrite && fileDb_->ReadOnly()) return kAccessDenied;
    db = fileDb_.get();
    return kSuccess;
  }
  struct stat st{};
  const bool exists = stat(file_.c_str(), &st) == 0;
  if (fileDb_ && (!exists || st.st_dev != dev_ || st.st_ino != ino_)) {
    // Another file now stands where ours was: the keys of the old one are gone.
    fileDb_.reset();
    ++generation_;
  }
  try {
    if (!fileDb_ && (exists || forWrite)) {
      if (Status s = OpenFile(forWrite); s != kSuccess) return s;
    }
    if (fileDb_) {
      if (forWrite && fileDb_->ReadOnly()) return kAccessDenied;
      db = fileDb_.get();
      return kSuccess;
    }
    db = &MemoryDb();
    return kSuccess;
  } catch (const SqlError& e) {
    return Failed(e.code);
  }
}

Status Hive::OpenFile(bool forWrite) {
  if (forWrite) {
    std::error_code ec;
    const auto folder = std::filesystem::path(file_).parent_path();
    if (!std::filesystem::is_directory(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
      // The user's own hive is nobody else's business; the machine's is readable by every
      // user, as HKLM is on Windows, whatever the creator's umask.
      using std::filesystem::perms;
      if (!ec)
        std::filesystem::permissions(
            folder,
            machine_ ? perms::owner_all | perms::group_read | perms::group_exec |
                           perms::others_read | perms::others_exec
                     : perms::owner_all,
            ec);
      // The system's reason: a read-only volume or a full disk is no lack of rights.
      if (ec) return plat::StatusFromErrno(ec.value());
    }
  }
  std::error_code ec;
  const bool existed = std::filesystem::exists(file_, ec);
  int rc = 0;
  auto db = Db::Open(file_, forWrite, rc);
  if (!db) return (rc & 0xFF) == SQLITE_CANTOPEN ? CantOpenReason(file_, forWrite) : StatusFromSqlite(rc);
  // SQLite gives the -wal and -shm files the mode of the database file.
  if (!existed && machine_) chmod(file_.c_str(), 0644);

  const SchemaState state = ReadSchemaState(*db);  // throws for a file that is no database
  if (state.version == 0) {
    if (state.hasTables) return kBadDb;  // some other database
    if (!forWrite) return kSuccess;      // an empty file reads like a missing one
    if (db->ReadOnly()) return kAccessDenied;
    ExecRetryingBusy(*db, "PRAGMA journal_mode = WAL");
    db->Exec("BEGIN IMMEDIATE");
    try {
      const SchemaState now = ReadSchemaState(*db);
      if (now.version == 0 && now.hasTables) throw SqlError{SQLITE_NOTADB};
      if (now.version == 0) CreateSchema(*db);  // unless another process was quicker
      db->Exec("COMMIT");
    } catch (const SqlError&) {
      RollBackQuietly(*db);
      throw;
    }
  } else if (!db->ReadOnly()) {
    ExecRetryingBusy(*db, "PRAGMA journal_mode = WAL");
    try {
      db->Exec(kValuesInOrder);
    } catch (const SqlError&) {
      // Only speed depends on it: a hive that cannot take it now (full disk) is used as it is.
    }
  }
  if (state.version > kSchemaVersion) return kBadDb;
  db->Exec("PRAGMA synchronous = NORMAL");

  struct stat st{};
  if (stat(file_.c_str(), &st) != 0) return kIoFailed;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  fileDb_ = std::move(db);
  ++connections_;
  return kSuccess;
}

Hive::Version Hive::CurrentVersion(Db& db) {
  auto st = db.Prepare("PRAGMA data_version");
  const std::int64_t dataVersion = st.Step() ? st.Int(0) : 0;
  return {&db, connections_, dataVersion, writes_};
}

const Hive::EnumMark* Hive::MarkBefore(std::unordered_map<std::int64_t, EnumMark>& marks,
                                       std::int64_t owner, std::int64_t index,
                                       const Version& now) {
  const auto it = marks.find(owner);
  if (it == marks.end() || it->second.version != now || it->second.index + 1 != index)
    return nullptr;
  return &it->second;
}

void Hive::SetMark(std::unordered_map<std::int64_t, EnumMark>& marks, std::int64_t owner,
                   EnumMark mark) {
  if (marks.size() >= kMaxEnumMarks && !marks.count(owner)) marks.clear();
  marks[owner] = std::move(mark);
}

std::optional<std::string> Hive::ChildAtIndex(Db& db, std::int64_t parent, std::int64_t index) {
  const Version now = CurrentVersion(db);
  const EnumMark* before = MarkBefore(childMarks_, parent, index, now);
  auto place = before ? rows::ChildAfter(db, parent, before->lastUname)
                      : rows::ChildAt(db, parent, index);
  if (!place) {
    childMarks_.erase(parent);
    return std::nullopt;
  }
  SetMark(childMarks_, parent, {now, index, 0, place->uname});
  return std::move(place->name);
}

std::optional<ValueRow> Hive::ValueAtIndex(Db& db, std::int64_t key, std::int64_t index,
                                           bool withData) {
  const Version now = CurrentVersion(db);
  const EnumMark* before = MarkBefore(valueMarks_, key, index, now);
  auto place = before ? rows::ValueAfter(db, key, before->lastId, withData)
                      : rows::ValueAt(db, key, index, withData);
  if (!place) {
    valueMarks_.erase(key);
    return std::nullopt;
  }
  SetMark(valueMarks_, key, {now, index, place->id, {}});
  return std::move(place->row);
}

namespace {

struct HiveCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<Hive>> hives;
};

HiveCache& Cache() {
  static HiveCache cache;
  return cache;
}

constexpr std::size_t kCachedHives = 8;

}  // namespace

std::shared_ptr<Hive> HiveFor(Root root) {
  std::string file = HiveFile(root);
  auto& cache = Cache();
  std::lock_guard lock(cache.mutex);
  auto it = cache.hives.find(file);
  if (it != cache.hives.end()) return it->second;
  // Sandboxes come and go (tests change the environment); forget hives nobody holds.
  if (cache.hives.size() >= kCachedHives) {
    for (auto i = cache.hives.begin(); i != cache.hives.end();)
      i = i->second.use_count() == 1 ? cache.hives.erase(i) : std::next(i);
  }
  auto hive = std::make_shared<Hive>(file, root != Root::CurrentUser);
  cache.hives.emplace(std::move(file), hive);
  return hive;
}

}  // namespace plat::reg::detail
