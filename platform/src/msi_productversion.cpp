/*
 * Reads a package's ProductVersion property. The file must first start with the compound-file
 * signature. It is then opened read-only through libmsi, the Property table is queried for that
 * one row, and the row's second field is returned, cut to at most 255 bytes. Any failure on the
 * way gives no value, and each GError the library reports is freed rather than passed on.
 */
#include <libmsi.h>

#include <cstring>
#include <fstream>
#include <utility>

#include "msi_package.h"
#include "plat/fileversion.h"

namespace plat::msi {
namespace {

// Installer databases are compound files; anything else is not handed to the library.
bool HasCompoundFileSignature(const std::string& path) {
  static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  char head[sizeof kSignature] = {};
  std::ifstream file(path, std::ios::binary);
  // A file shorter than the signature fails the read, so it is rejected before memcmp compares
  // anything.
  return file.read(head, sizeof head) && std::memcmp(head, kSignature, sizeof kSignature) == 0;
}

}  // namespace

std::optional<std::string> ReadProductVersion(const std::string& path) {
  constexpr std::size_t kMaxLength = 255;
  if (!HasCompoundFileSignature(path)) return std::nullopt;
  GError* error = nullptr;
  GPtr<LibmsiDatabase> db(libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error));
  if (error) g_error_free(std::exchange(error, nullptr));
  if (!db) return std::nullopt;
  GPtr<LibmsiQuery> query(libmsi_query_new(
      db.get(), "SELECT * FROM `Property` WHERE `Property` = 'ProductVersion'", &error));
  if (error) g_error_free(std::exchange(error, nullptr));
  if (!query || !libmsi_query_execute(query.get(), nullptr, &error)) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  GPtr<LibmsiRecord> record(libmsi_query_fetch(query.get(), &error));
  if (error) g_error_free(error);
  if (!record || libmsi_record_is_null(record.get(), 2)) return std::nullopt;
  gchar* text = libmsi_record_get_string(record.get(), 2);
  if (!text) return std::nullopt;
  std::string value(text);
  g_free(text);
  if (value.size() > kMaxLength) value.resize(kMaxLength);
  return value;
}

}  // namespace plat::msi
