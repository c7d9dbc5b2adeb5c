// The version a program or package file carries: a Windows program's version resource, the
// version note of our own programs, an installer database's ProductVersion.
//
// The functions keep no state and only read the file: any thread may call them.
#pragma once

#include <optional>
#include <string>

namespace plat {

// Our programs carry their version in an ELF note (section ".note.stubframework.version"):
// owner name "STUBVER", type 1, descriptor the text "a.b.c.d" with its terminating null.
inline constexpr char kVersionNoteOwner[] = "STUBVER";
inline constexpr unsigned kVersionNoteType = 1;

// The fixed file version of a PE file's version resource as "a.b.c.d"; nullopt when the file
// is no PE file or has no version resource.
std::optional<std::string> ReadPeFileVersion(const std::string& path);

// The text of the version note of an ELF file; nullopt when it has none.
std::optional<std::string> ReadElfVersionNote(const std::string& path);

// The file version of a program, PE or ELF by its first bytes; nullopt when it has none.
std::optional<std::string> ReadProgramVersion(const std::string& path);

namespace msi {
// The ProductVersion property of an installer database, at most 255 characters; nullopt when
// the database or the property cannot be read.
std::optional<std::string> ReadProductVersion(const std::string& path);
}  // namespace msi

}  // namespace plat
