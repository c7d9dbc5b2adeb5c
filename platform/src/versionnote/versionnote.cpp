// The version note every program of ours carries (plat/fileversion.h says how it is read).
#include <cstdint>

#ifndef PROGRAM_VERSION
#error "PROGRAM_VERSION must be defined by the build"
#endif

namespace {

constexpr std::uint32_t Padded(std::uint32_t size) { return (size + 3u) & ~3u; }

struct VersionNote {
  std::uint32_t nameSize = sizeof "STUBVER";
  std::uint32_t descriptorSize = sizeof PROGRAM_VERSION;
  std::uint32_t type = 1;
  char name[Padded(sizeof "STUBVER")] = "STUBVER";
  char descriptor[Padded(sizeof PROGRAM_VERSION)] = PROGRAM_VERSION;
};

// `used` keeps the note in an optimised build although nothing refers to it.
[[gnu::used, gnu::section(".note.stubframework.version"), gnu::aligned(4)]]
const VersionNote kVersionNote{};

}  // namespace
