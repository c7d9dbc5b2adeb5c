/*
 * Gives each test a private temporary folder and points six environment variables at subfolders of
 * it. The constructor records their earlier values first. The destructor puts those values back,
 * unsetting any that were absent, and then deletes the whole tree.
 */
#include "sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

namespace plat::testing {

namespace {
// Every variable listed here is saved and restored, and the constructor sets each one.
const char* const kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                             "TMPDIR", "MACHINE_ROOT"};
}

struct Sandbox::Saved {
  std::map<std::string, std::optional<std::string>> env;
};

Sandbox::Sandbox() : saved_(std::make_unique<Saved>()) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sandbox-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so tmpl must be writable and end in those six
  // characters.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  for (const char* v : kVars) {
    const char* old = std::getenv(v);
    // nullopt marks a variable that was unset, so the destructor unsets it rather than setting it
    // empty.
    saved_->env[v] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  auto set = [&](const char* var, const std::string& rel) {
    std::string p = root_ + "/" + rel;
    std::filesystem::create_directories(p);
    setenv(var, p.c_str(), 1);
  };
  set("HOME", "home");
  set("XDG_CONFIG_HOME", "home/.config");
  set("XDG_DATA_HOME", "home/.local/share");
  set("XDG_RUNTIME_DIR", "run");
  set("TMPDIR", "tmp");
  set("MACHINE_ROOT", "machine");
}

Sandbox::~Sandbox() {
  for (auto& [var, val] : saved_->env) {
    if (val) setenv(var.c_str(), val->c_str(), 1);
    else unsetenv(var.c_str());
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root_, ec);
}

}  // namespace plat::testing
