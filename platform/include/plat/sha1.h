// SHA-1 digests (the system's crypto provider).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace plat {

using Sha1Digest = std::array<std::uint8_t, 20>;

// Hashes the bytes with a context of its own; false when the provider fails.
bool ComputeSha1(const void* data, std::size_t size, Sha1Digest& digest);

}  // namespace plat
