// Install-prefix translation: rebasing on component keys, key expansion
// from the environment, and "dir/../" removal against real directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "prefix.h"
#include "support/alloc.h"
#include "testlib/terminal.h"
#include "testlib/test-files.h"

namespace {

// Sets the environment for one test and restores it afterwards.
class EnvScope {
 public:
  explicit EnvScope(const env_changes &changes) {
    for (const auto &change : changes) {
      const char *old = getenv(change.first.c_str());
      saved_[change.first] = old ? std::string(old) : std::string("\x01unset");
    }
    apply_env_changes(changes);
  }
  ~EnvScope() {
    for (const auto &old : saved_) {
      if (old.second == "\x01unset")
        unsetenv(old.first.c_str());
      else
        setenv(old.first.c_str(), old.second.c_str(), 1);
    }
  }

 private:
  std::map<std::string, std::string> saved_;
};

std::string relocate(const std::string &path, const char *key) {
  char *result = relocate_path(path.c_str(), key);
  std::string text = result;
  free(result);
  return text;
}

struct relocate_case {
  const char *path;
  const char *key;
  env_changes env;
  const char *expected;
};

TEST(Prefix, RebasesPathsUnderThePrefix) {
  const relocate_case cases[] = {
      {"/usr/local/lib/x", "VORN", {{"VORN_ROOT", nullptr}}, "/usr/local/lib/x"},
      {"/usr/local/lib/x", "VORN", {{"VORN_ROOT", "/opt/v"}}, "/opt/v/lib/x"},
      {"/usr/local/bin/as", "ASMTOOLS", {{"ASMTOOLS_ROOT", "/tools"}, {"VORN_ROOT", "/opt/v"}}, "/tools/bin/as"},
      // Not the prefix: the next character is neither '/' nor the end.
      {"/usr/localx/y", "VORN", {{"VORN_ROOT", "/opt/v"}}, "/usr/localx/y"},
      {"/usr/local", "VORN", {{"VORN_ROOT", "/opt/v"}}, "/opt/v"},
      // No key, no translation.
      {"/usr/local/lib", nullptr, {{"VORN_ROOT", "/opt/v"}}, "/usr/local/lib"},
      {"/usr/local/lib", "$HOME", {{"HOME", "/home/u"}}, "/home/u/lib"},
      {"/usr/local/lib", "$HOME", {{"HOME", nullptr}}, "/usr/local/lib"},
      // A root naming another key is expanded in turn.
      {"/usr/local/lib", "VORN", {{"VORN_ROOT", "@ASMTOOLS/v"}, {"ASMTOOLS_ROOT", "/t"}}, "/t/v/lib"},
      // A loop of keys ends at the literal fallback.
      {"/usr/local/lib", "VORN", {{"VORN_ROOT", "@VORN"}}, "/usr/local/lib"},
      {"/usr/local/lib", "VORN", {{"VORN_ROOT", "@ASMTOOLS"}, {"ASMTOOLS_ROOT", "$LOOP"}, {"LOOP", "@VORN"}},
       "/usr/local/lib"},
  };
  for (const relocate_case &c : cases) {
    EnvScope scope(c.env);
    EXPECT_EQ(relocate(c.path, c.key), c.expected) << c.path << " " << (c.key ? c.key : "(none)");
  }
}

TEST(Prefix, ExpandsKeysTakingOverThePath) {
  EnvScope scope({{"VORN_ROOT", "/r"}, {"SOME_DIR", "/s"}});
  char *expanded = expand_path_keys(checked_strdup("@VORN/a"));
  EXPECT_STREQ(expanded, "/r/a");
  free(expanded);
  expanded = expand_path_keys(checked_strdup("$SOME_DIR"));
  EXPECT_STREQ(expanded, "/s");
  free(expanded);
  // An unknown "@" key falls back to the installation prefix.
  expanded = expand_path_keys(checked_strdup("@NOSUCHKEY/b"));
  EXPECT_STREQ(expanded, "/usr/local/b");
  free(expanded);
  expanded = expand_path_keys(checked_strdup("plain/c"));
  EXPECT_STREQ(expanded, "plain/c");
  free(expanded);
}

TEST(Prefix, RemovesDotDotPiecesUntilAnExistingDirectory) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string root = dir.path();
  ASSERT_EQ(mkdir((root + "/existing").c_str(), 0755), 0);
  struct dotdot_case {
    std::string path;
    std::string expected;
  };
  const dotdot_case cases[] = {
      {root + "/nonexistent/../b", root + "/b"},
      {root + "/existing/../b", root + "/existing/../b"},
      // Removal goes on after a removed piece, and stops at the first
      // existing directory.
      {root + "/x/y/../../b", root + "/b"},
      {root + "/x/../existing/../b", root + "/existing/../b"},
      {root + "/x//../b", root + "/b"},
      {root + "/x/..//b", root + "/b"},
      // "." components are stepped over to the one before.
      {root + "/x/./../b", root + "/b"},
      {"/../x", "/../x"},
      {"./../x", "./../x"},
      {"../../x", "../../x"},
      {"rel-nonexistent/../x", "x"},
      // A name that begins with a dot is an ordinary directory: only "." and
      // ".." are stepped over.
      {root + "/.hidden-nonexistent/../b", root + "/b"},
      {root + "/x/.hidden-nonexistent/../b", root + "/x/b"},
      {root + "/no.dots/../b", root + "/b"},
  };
  for (const dotdot_case &c : cases) EXPECT_EQ(relocate(c.path, nullptr), c.expected) << c.path;
}

TEST(Prefix, ReplacingThePrefixChangesWhatIsRecognised) {
  replace_install_prefix("/opt/moved/extra", 10);
  EXPECT_STREQ(install_prefix, "/opt/moved");
  {
    EnvScope scope({{"VORN_ROOT", nullptr}});
    EXPECT_EQ(relocate("/opt/moved/lib", "VORN"), "/opt/moved/lib");
    EXPECT_EQ(relocate("/usr/local/lib", "VORN"), "/usr/local/lib");
  }
  {
    EnvScope scope({{"VORN_ROOT", "/r"}});
    EXPECT_EQ(relocate("/opt/moved/lib", "VORN"), "/r/lib");
  }
  restore_install_prefix();
  EXPECT_STREQ(install_prefix, "/usr/local");
  EnvScope scope({{"VORN_ROOT", "/r"}});
  EXPECT_EQ(relocate("/usr/local/lib", "VORN"), "/r/lib");
}

}  // namespace
