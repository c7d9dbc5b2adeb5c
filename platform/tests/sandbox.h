// A fresh sandbox for one test: HOME, the XDG folders, TMPDIR and MACHINE_ROOT all point into a
// new temporary folder, removed again at the end.
#pragma once

#include <memory>
#include <string>

namespace plat::testing {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

 private:
  std::string root_;
  struct Saved;
  std::unique_ptr<Saved> saved_;  // environment to restore
};

}  // namespace plat::testing
