// Install-prefix translation.
//
// The configured directories of the suite lie under the installation
// prefix "/usr/local".  When the installation moves, or an environment
// variable names a component's root, relocate_path rewrites such a path:
// the prefix becomes a key ("@VORN/lib/x"), the key is resolved from the
// environment (VORN_ROOT, ASMTOOLS_ROOT: a key followed by "_ROOT"), and
// "dir/../" pieces whose directory does not exist are removed.
#ifndef VORN_PREFIX_H
#define VORN_PREFIX_H

#include <cstddef>

// The prefix relocate_path recognises and the fallback root of every key.
extern const char *install_prefix;

// PATH rebased on KEY (may be null: no rebasing) when it begins with
// install_prefix, with "dir/../" pieces removed; a new string.  A KEY that
// begins with "$" names an environment variable itself.
char *relocate_path(const char *path, const char *key);

// Resolves the "@KEY" and "$NAME" heads of PATH, which it takes over (it is
// freed); returns a new string.
char *expand_path_keys(char *path);

// Makes the first LENGTH characters of TEXT the installation prefix (the
// previous one is not freed: callers may still hold it).
void replace_install_prefix(const char *text, size_t length);

// Makes the configured "/usr/local" the installation prefix again, freeing
// a replaced one: the end of a run, after which nothing holds it.
void restore_install_prefix();

#endif
