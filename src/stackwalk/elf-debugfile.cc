// Finding separate debugging files: by build id under the system's debug
// directory, or by the debug link that names a file beside the object (in
// the object's directory, its ".debug/" subdirectory or the same path under
// the system's debug directory), checked against the link's CRC-32.  The
// path a file was found by is handed back, so that the file can be read
// under it and its own links be looked up beside it.
//
// A candidate is taken only when it is a regular file that is not already
// read for the same object.  Its status is looked at before it is opened,
// so a FIFO or a device named by a link is never opened at all (opening a
// FIFO waits for a writer, and a backtrace must not hang); the open does
// not block either, and the file opened must be the one looked at.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stackwalk/decompress.h"
#include "stackwalk/elf.h"

namespace {

const char build_id_directory[] = "/usr/lib/debug/.build-id/";
const char system_debug_directory[] = "/usr/lib/debug/";
// Symbolic links followed while resolving an object's name.
const int max_link_depth = 40;


// The texts joined into one allocated buffer of SIZE bytes.
char *join(stackwalk_context *context, size_t *size, const char *a, const char *b, const char *c,
           stackwalk_failure_callback error_callback, void *data) {
  size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
  *size = la + lb + lc + 1;
  auto *text = static_cast<char *>(stackwalk_alloc(context, *size, error_callback, data));
  if (!text) return nullptr;
  memcpy(text, a, la);
  memcpy(text + la, b, lb);
  memcpy(text + la + lb, c, lc + 1);
  return text;
}

// The target of the symbolic link NAME, or null.
char *read_link(stackwalk_context *context, const char *name, size_t *size,
                stackwalk_failure_callback error_callback, void *data) {
  for (size_t length = 128;; length *= 2) {
    auto *buffer = static_cast<char *>(stackwalk_alloc(context, length, error_callback, data));
    if (!buffer) return nullptr;
    ssize_t got = readlink(name, buffer, length);
    if (got < 0) {
      stackwalk_free(context, buffer, length, error_callback, data);
      return nullptr;
    }
    if (static_cast<size_t>(got) < length - 1) {
      buffer[got] = '\0';
      *size = length;
      return buffer;
    }
    stackwalk_free(context, buffer, length, error_callback, data);
  }
}

// Follows symbolic links from NAME; the last name reached is returned
// (NAME itself, or an allocated text whose size is put in *SIZE).
const char *resolve_links(stackwalk_context *context, const char *name, size_t *size,
                          stackwalk_failure_callback error_callback, void *data) {
  const char *current = name;
  *size = 0;
  for (int depth = 0; depth < max_link_depth; depth++) {
    struct stat status;
    if (lstat(current, &status) < 0 || !S_ISLNK(status.st_mode)) break;
    size_t link_size;
    char *target = read_link(context, current, &link_size, error_callback, data);
    if (!target) break;
    const char *slash = strrchr(current, '/');
    const char *next = target;
    size_t next_size = link_size;
    if (target[0] != '/' && slash) {
      size_t directory = slash - current + 1;
      next_size = directory + strlen(target) + 1;
      auto *joined = static_cast<char *>(stackwalk_alloc(context, next_size, error_callback, data));
      if (!joined) {
        stackwalk_free(context, target, link_size, error_callback, data);
        break;
      }
      memcpy(joined, current, directory);
      strcpy(joined + directory, target);
      stackwalk_free(context, target, link_size, error_callback, data);
      next = joined;
    }
    if (current != name) stackwalk_free(context, const_cast<char *>(current), *size, error_callback, data);
    current = next;
    *size = next_size;
  }
  return current;
}

bool in_chain(const elf_file_chain *chain, const struct stat &status) {
  for (; chain; chain = chain->outer)
    if (chain->device == static_cast<uint64_t>(status.st_dev) &&
        chain->inode == static_cast<uint64_t>(status.st_ino))
      return true;
  return false;
}

// The descriptor of the candidate debugging file PATH, its size in *SIZE,
// or -1 when it is missing, inaccessible, not a regular file or already in
// CHAIN (all silently); other failures are reported.
int open_candidate(const char *path, const elf_file_chain *chain,
                   stackwalk_failure_callback error_callback, void *data, uint64_t *size) {
  struct stat before;
  if (stat(path, &before) < 0) {
    if (errno != ENOENT && errno != EACCES) error_callback(data, path, errno);
    return -1;
  }
  if (!S_ISREG(before.st_mode) || in_chain(chain, before)) return -1;
  int does_not_exist;
  int descriptor = stackwalk_open_file(path, error_callback, data, &does_not_exist);
  if (descriptor < 0) return -1;
  struct stat after;
  if (fstat(descriptor, &after) < 0) {
    error_callback(data, "fstat", errno);
    stackwalk_close_file(descriptor, error_callback, data);
    return -1;
  }
  if (!S_ISREG(after.st_mode) || after.st_dev != before.st_dev ||
      after.st_ino != before.st_ino) {
    stackwalk_close_file(descriptor, error_callback, data);
    return -1;
  }
  *size = static_cast<uint64_t>(after.st_size);
  return descriptor;
}

// 1 when the CRC-32 of the whole file, SIZE bytes, matches.
bool crc_matches(stackwalk_context *context, int descriptor, uint64_t size, uint32_t crc,
                 stackwalk_failure_callback error_callback, void *data) {
  if (size == 0) return stackwalk_crc32(0, nullptr, 0) == crc;
  file_view view;
  if (!file_view_map(context, descriptor, 0, size, error_callback, data, &view)) return false;
  uint32_t computed = stackwalk_crc32(0, static_cast<const unsigned char *>(view.data),
                                      static_cast<size_t>(size));
  file_view_release(context, &view, error_callback, data);
  return computed == crc;
}

}  // namespace

int elf_open_by_build_id(stackwalk_context *context, const unsigned char *build_id,
                         size_t length, const elf_file_chain *chain,
                         stackwalk_failure_callback error_callback, void *data,
                         elf_opened_path *opened) {
  static const char digits[] = "0123456789abcdef";
  size_t size = 2 * length + 33;
  auto *path = static_cast<char *>(stackwalk_alloc(context, size, error_callback, data));
  if (!path) return -1;
  char *p = path;
  memcpy(p, build_id_directory, sizeof build_id_directory - 1);
  p += sizeof build_id_directory - 1;
  for (size_t i = 0; i < length; i++) {
    *p++ = digits[build_id[i] >> 4];
    *p++ = digits[build_id[i] & 0xf];
    if (i == 0) *p++ = '/';
  }
  strcpy(p, ".debug");
  uint64_t file_size;
  int descriptor = open_candidate(path, chain, error_callback, data, &file_size);
  if (descriptor >= 0 && opened)
    *opened = {path, size};
  else
    stackwalk_free(context, path, size, error_callback, data);
  return descriptor;
}

int elf_open_debuglink(stackwalk_context *context, const char *file_name, const char *link_name,
                       uint32_t crc, const elf_file_chain *chain,
                       stackwalk_failure_callback error_callback, void *data,
                       elf_opened_path *opened) {
  size_t resolved_size;
  const char *resolved = resolve_links(context, file_name, &resolved_size, error_callback, data);
  const char *slash = strrchr(resolved, '/');
  size_t prefix_length = slash ? static_cast<size_t>(slash - resolved + 1) : 0;
  size_t prefix_size = prefix_length + 1;
  auto *prefix = static_cast<char *>(stackwalk_alloc(context, prefix_size, error_callback, data));
  int descriptor = -1;
  uint64_t file_size = 0;
  elf_opened_path found{};
  if (prefix) {
    memcpy(prefix, resolved, prefix_length);
    prefix[prefix_length] = '\0';
    const char *candidates[3][3] = {{prefix, "", link_name},
                                    {prefix, ".debug/", link_name},
                                    {system_debug_directory, prefix, link_name}};
    for (auto &candidate : candidates) {
      size_t size;
      char *path = join(context, &size, candidate[0], candidate[1], candidate[2], error_callback,
                        data);
      if (!path) break;
      descriptor = open_candidate(path, chain, error_callback, data, &file_size);
      if (descriptor >= 0) {
        found = {path, size};
        break;
      }
      stackwalk_free(context, path, size, error_callback, data);
    }
    stackwalk_free(context, prefix, prefix_size, error_callback, data);
  }
  if (resolved != file_name)
    stackwalk_free(context, const_cast<char *>(resolved), resolved_size, error_callback, data);
  if (descriptor >= 0 && crc != 0 &&
      !crc_matches(context, descriptor, file_size, crc, error_callback, data)) {
    stackwalk_close_file(descriptor, error_callback, data);
    descriptor = -1;
  }
  if (descriptor >= 0 && opened)
    *opened = found;
  else if (found.path)
    stackwalk_free(context, found.path, found.size, error_callback, data);
  return descriptor;
}
