// A small file system of its own for a test: a tmpfs of a given size, so that a test can fill a
// disk or find one read-only. Only root may mount one; tests skip when mounted() is false.
#pragma once

#include <cstdint>
#include <string>

namespace plat::testing {

class SmallFileSystem {
 public:
  // Mounts at `folder` (created when missing), `bytes` large, read-only when asked.
  SmallFileSystem(const std::string& folder, std::uintmax_t bytes, bool readOnly = false);
  // Detaches the mount, even while something in it is still open.
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace plat::testing
