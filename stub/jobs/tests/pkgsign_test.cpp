// pkgsign as its users run it: a key pair, a signature beside the file, the check, and refusals.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "sandbox.h"
#include "stub/jobs/signature.h"
#include "testfiles.h"

namespace stubframework::jobs::testing {
namespace {

namespace fs = std::filesystem;
using plat::testing::ReadFile;
using plat::testing::WriteFile;

// Runs the built pkgsign binary through the shell, with the keys and files kept in a per-test
// sandbox.
class PkgsignTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return sandbox_.path(name); }
  // The exit code; the output goes to out.txt.
  int Run(const std::string& arguments) {
    // stdout and stderr both go to out.txt, so Output() sees refusals and usage text alike. The
    // arguments are joined without quoting, so the paths must not contain spaces.
    const std::string command =
        std::string(BIN_DIR) + "/pkgsign " + arguments + " > " + Path("out.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    // A run ended by a signal gives -1, which matches none of the expected exit codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const { return ReadFile(Path("out.txt")); }

  plat::testing::Sandbox sandbox_;
};

TEST_F(PkgsignTest, SignedFileVerifiesAndATamperedOneIsRefused) {
  ASSERT_EQ(Run("keygen " + Path("key.pem") + " " + Path("key.pub.pem")), 0) << Output();
  // keygen must leave the private key readable and writable only by its owner.
  EXPECT_EQ(fs::status(Path("key.pem")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // 3 << 20 bytes is 3 MiB of content.
  WriteFile(Path("package.zip"), std::string(3 << 20, 'p'));
  ASSERT_EQ(Run("sign " + Path("key.pem") + " " + Path("package.zip")), 0) << Output();
  // The signature file next to the package has exactly kSignatureBytes, whatever the package's
  // size.
  EXPECT_EQ(fs::file_size(Path("package.zip.sig")), kSignatureBytes);
  EXPECT_EQ(Run("verify " + Path("key.pub.pem") + " " + Path("package.zip")), 0) << Output();

  // The library's check, as the download job makes it, agrees with the tool.
  std::string reason;
  EXPECT_TRUE(VerifyPackageSignature(Path("package.zip"), Path("package.zip.sig"),
                                     ReadFile(Path("key.pub.pem")), reason))
      << reason;

  // Keeps a copy of the valid signature, to pass it explicitly after the package has changed.
  fs::copy_file(Path("package.zip.sig"), Path("elsewhere.sig"));
  // A single appended byte is enough for verify to refuse the file with "does not match".
  WriteFile(Path("package.zip"), std::string(3 << 20, 'p') + "!");
  EXPECT_EQ(Run("verify " + Path("key.pub.pem") + " " + Path("package.zip")), 1);
  EXPECT_NE(Output().find("does not match"), std::string::npos) << Output();
  // Naming the signature file as a third argument still fails, because that signature covers the
  // old content.
  EXPECT_EQ(Run("verify " + Path("key.pub.pem") + " " + Path("package.zip") + " " +
                Path("elsewhere.sig")),
            1);
}

TEST_F(PkgsignTest, RefusalsSayWhyWithTheirExitCodes) {
  ASSERT_EQ(Run("keygen " + Path("key.pem") + " " + Path("key.pub.pem")), 0) << Output();
  const std::string key = ReadFile(Path("key.pem"));
  WriteFile(Path("file"), "content");
  struct Case {
    const char* name;
    std::string arguments;
    int exitCode;
    const char* says;
  } cases[] = {
      {"no command", "", 2, "no command given"},
      {"unknown command", "frobnicate a b", 2, "wrong command line"},
      {"missing argument", "sign " + Path("key.pem"), 2, "Usage:"},
      {"key exists", "keygen " + Path("key.pem") + " " + Path("new.pub.pem"), 1, "exists already"},
      {"missing file", "sign " + Path("key.pem") + " " + Path("none"), 1, "cannot read"},
      {"public key to sign", "sign " + Path("key.pub.pem") + " " + Path("file"), 1, "private key"},
      {"no signature", "verify " + Path("key.pub.pem") + " " + Path("file"), 1, "cannot read"},
      {"help", "--help", 0, "pkgsign keygen"},
  };
  // Each case checks both the exit code and a phrase in the output: 2 for command-line errors, 1
  // for failed operations, 0 for help.
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.arguments), c.exitCode) << c.name << ": " << Output();
    EXPECT_NE(Output().find(c.says), std::string::npos) << c.name << ": " << Output();
  }
  // The "key exists" case is refused without touching key.pem and without writing the new public
  // key.
  EXPECT_EQ(ReadFile(Path("key.pem")), key) << "an existing key is never replaced";
  EXPECT_FALSE(fs::exists(Path("new.pub.pem")));
}

}  // namespace
}  // namespace stubframework::jobs::testing
