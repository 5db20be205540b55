// Objects whose debugging information is spread over several files: a
// program whose DWARF refers into a supplementary file, and the links
// between files that must neither hang nor lead the reader in circles.
// Each case places fixture files, FIFOs or links to devices in a fresh
// directory, reads one object from there and checks the names found, the
// files the reader opened (seen by inotify) and that no descriptor is left
// open.  Every case is read twice, from its own directory and from another
// one, and must give the same: links are looked up beside the file that
// holds them, never in the working directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "stackwalk/elf-builder.h"
#include "stackwalk/elf.h"
#include "stackwalk/fixture-skip.h"
#include "stackwalk/test-callbacks.h"
#include "testlib/test-files.h"

namespace {

std::string real_path(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// Counts the opens of the files in one directory.  inotify merges
// identical events in a row, so a file opened twice in a row counts once:
// the count says which files were opened, and a file opened before the
// count starts shows when it is opened again.
class open_counter {
 public:
  explicit open_counter(const std::string &directory)
      : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (descriptor_ >= 0) inotify_add_watch(descriptor_, directory.c_str(), IN_OPEN);
  }
  ~open_counter() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  open_counter(const open_counter &) = delete;
  open_counter &operator=(const open_counter &) = delete;
  bool ready() const { return descriptor_ >= 0; }

  // The opens since the last call, by file name.
  std::map<std::string, int> take() {
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(descriptor_, buffer, sizeof buffer)) > 0) {
      for (char *p = buffer; p < buffer + got;) {
        auto *event = reinterpret_cast<inotify_event *>(p);
        if (event->len > 0 && !(event->mask & IN_ISDIR)) opens[event->name]++;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

 private:
  int descriptor_;
};

// Goes back to the working directory it was made in when it goes away.
class working_directory_keeper {
 public:
  working_directory_keeper() : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~working_directory_keeper() {
    if (saved_ < 0) return;
    if (fchdir(saved_) != 0) ADD_FAILURE() << "cannot go back to the working directory";
    close(saved_);
  }
  working_directory_keeper(const working_directory_keeper &) = delete;
  working_directory_keeper &operator=(const working_directory_keeper &) = delete;
  bool ready() const { return saved_ >= 0; }

 private:
  int saved_;
};

// What a case puts in its directory.
struct placed_file {
  enum kind_type { copy, fifo, link } kind;
  const char *name;     // in the directory, maybe under a subdirectory
  const char *source;   // copy: a fixture; link: the target
};

placed_file copy_of(const char *name, const char *fixture = nullptr) {
  return {placed_file::copy, name, fixture ? fixture : name};
}
placed_file fifo_named(const char *name) { return {placed_file::fifo, name, nullptr}; }
placed_file link_to(const char *name, const char *target) {
  return {placed_file::link, name, target};
}

// What the functions of the supplementary program are called.
enum class names_found {
  all,        // every name, those kept in the supplementary file included
  own_only,   // only the name kept in the program itself: file and line for the rest
  not_looked  // the object is not the supplementary program
};

struct chain_case {
  const char *what;
  std::vector<placed_file> files;
  const char *object;
  int found_dwarf;
  names_found names;
  // Files directly in the directory that the reader opens; it never opens
  // the object itself, which the test opens for it.
  std::map<std::string, int> opens;
};

bool place(const TempDir &dir, const placed_file &file) {
  std::string path = dir.path() + "/" + file.name;
  std::string parent = path.substr(0, path.rfind('/'));
  if (parent != dir.path() && mkdir(parent.c_str(), 0755) != 0) return false;
  switch (file.kind) {
    case placed_file::copy: {
      std::string from = std::string(STACKWALK_FIXTURES) + "/" + file.source;
      if (access(from.c_str(), R_OK) != 0) return false;
      dir.write(file.name, read_file(from));
      return true;
    }
    case placed_file::fifo: return mkfifo(path.c_str(), 0600) == 0;
    case placed_file::link: return symlink(file.source, path.c_str()) == 0;
  }
  return false;
}

const symbol_entry *symbol_containing(const stackwalk_context &context, const char *text) {
  for (auto *table = static_cast<elf_symbol_table *>(context.symbol_data); table;
       table = table->next)
    for (size_t i = 0; i < table->count; i++)
      if (strstr(table->symbols[i].name, text)) return &table->symbols[i];
  return nullptr;
}

// The DWARF record of the object itself (the supplementary file has none of
// the addresses).
const dwarf_object *program_dwarf(const stackwalk_context &context) {
  for (auto *object = static_cast<const dwarf_object *>(context.pc_lookup_data); object;
       object = object->next)
    if (object->address_map_count > 0) return object;
  return nullptr;
}

// Looks up each function of the supplementary program and checks its file,
// line and name.
void check_names(stackwalk_context &context, names_found names, const char *what) {
  struct function_case {
    const char *symbol;
    const char *marker;
    bool kept_in_program;
  };
  const function_case functions[] = {
      {"supplementary_named", "SUPPLEMENTARY_NAMED_LINE", false},
      {"supplementary_specified", "SUPPLEMENTARY_SPECIFIED_LINE", false},
      {"own_named", "OWN_NAMED_LINE", true},
  };
  std::string source = real_path(STACKWALK_SUPPLEMENTARY_SOURCE);
  for (const function_case &f : functions) {
    const symbol_entry *symbol = symbol_containing(context, f.symbol);
    ASSERT_NE(symbol, nullptr) << what << ": " << f.symbol;
    lookup_log log;
    dwarf_lookup(&context, symbol->address + 1, record_frame, record_lookup_failure, &log);
    ASSERT_EQ(log.frames.size(), 1u) << what << ": " << f.symbol;
    EXPECT_EQ(real_path(log.frames[0].file), source) << what << ": " << f.symbol;
    EXPECT_EQ(log.frames[0].line, marker_line(STACKWALK_SUPPLEMENTARY_SOURCE, f.marker)) << what << ": " << f.symbol;
    bool named = f.kept_in_program || names == names_found::all;
    EXPECT_EQ(log.frames[0].function, named ? symbol->name : "") << what << ": " << f.symbol;
    EXPECT_TRUE(log.failures.messages.empty()) << what << ": " << log.failures.messages[0];
  }
  // The unit's own name is a string of the supplementary file too.
  const dwarf_object *object = program_dwarf(context);
  ASSERT_NE(object, nullptr) << what;
  ASSERT_GE(object->unit_count, 1u) << what;
  const char *unit_name = object->units[0]->file_name;
  EXPECT_EQ(std::string(unit_name ? unit_name : ""),
            names == names_found::all ? "supplementary.cc" : "")
      << what;
}

TEST(DebugFilesTest, SupplementaryFilesAndLinksBetweenFiles) {
  const std::vector<chain_case> cases{
      {"supplementary file with the expected build id",
       {copy_of("supplementary.so"), copy_of("supplementary.sup")},
       "supplementary.so", 1, names_found::all,
       {{"supplementary.sup", 1}}},
      {"supplementary file with another build id is refused",
       {copy_of("supplementary-wrong-id.so"), copy_of("supplementary.sup")},
       "supplementary-wrong-id.so", 1, names_found::own_only,
       {{"supplementary.sup", 1}}},
      {"missing supplementary file",
       {copy_of("supplementary-missing.so")},
       "supplementary-missing.so", 1, names_found::own_only, {}},
      {"object named as its own supplementary file",
       {copy_of("supplementary-self.so")},
       "supplementary-self.so", 1, names_found::own_only, {}},
      {"object and supplementary file naming each other",
       {copy_of("supplementary-cycle.so"), copy_of("supplementary-cycle.sup")},
       "supplementary-cycle.so", 1, names_found::all,
       {{"supplementary-cycle.sup", 1}}},
      {"the supplementary file's own link is not followed",
       {copy_of("supplementary-chained.so"), copy_of("supplementary-cycle.sup"),
        copy_of("supplementary-cycle.so")},
       "supplementary-chained.so", 1, names_found::all,
       {{"supplementary-cycle.sup", 1}}},
      {"separate debug file with a relative supplementary link",
       {copy_of("supplementary-split.so"), copy_of("supplementary-split.debug"),
        copy_of("supplementary.sup")},
       "supplementary-split.so", 1, names_found::all,
       {{"supplementary-split.debug", 1}, {"supplementary.sup", 1}}},
      {"debug link naming the object itself",
       {copy_of("supplementary-self-link.so"), copy_of("supplementary.sup")},
       "supplementary-self-link.so", 1, names_found::all,
       {{"supplementary.sup", 1}}},
      {"supplementary file that is a FIFO",
       {copy_of("supplementary.so"), fifo_named("supplementary.sup")},
       "supplementary.so", 1, names_found::own_only, {}},
      {"supplementary file that is a device",
       {copy_of("supplementary.so"), link_to("supplementary.sup", "/dev/zero")},
       "supplementary.so", 1, names_found::own_only, {}},
      {"debug link to a FIFO",
       {copy_of("fixture-linked.so"), fifo_named("fixture-linked.debug")},
       "fixture-linked.so", 0, names_found::not_looked, {}},
      {"debug link passing over a FIFO to the .debug directory",
       {copy_of("fixture-linked.so"), fifo_named("fixture-linked.debug"),
        copy_of(".debug/fixture-linked.debug", "fixture-linked.debug")},
       "fixture-linked.so", 1, names_found::not_looked, {}},
  };
  TempDir elsewhere;
  working_directory_keeper keeper;
  ASSERT_TRUE(keeper.ready());
  for (const chain_case &c : cases) {
    TempDir dir;
    bool placed = true;
    for (const placed_file &file : c.files) placed = placed && place(dir, file);
    if (!placed) STOP_FOR_MISSING_FIXTURE(c.what << ": its files could not be placed");
    for (const std::string &working_directory : {dir.path(), elsewhere.path()}) {
      SCOPED_TRACE(c.what + std::string(" from ") +
                   (working_directory == dir.path() ? "its directory" : "another directory"));
      ASSERT_EQ(chdir(working_directory.c_str()), 0);
      open_counter counter(dir.path());
      ASSERT_TRUE(counter.ready());
      int descriptors = open_descriptor_count();

      object_read object;
      lookup_log log;
      std::string path = dir.path() + "/" + c.object;
      int descriptor = stackwalk_open_file(path.c_str(), record_lookup_failure, &log, nullptr);
      ASSERT_GE(descriptor, 0);
      counter.take();
      EXPECT_EQ(object.read(path.c_str(), descriptor, nullptr, 0, record_lookup_failure, &log), 1);
      EXPECT_EQ(object.found_dwarf, c.found_dwarf);
      EXPECT_TRUE(log.failures.messages.empty()) << log.failures.messages[0];
      EXPECT_EQ(open_descriptor_count(), descriptors);
      EXPECT_EQ(counter.take(), c.opens);
      if (c.names != names_found::not_looked) check_names(object.context, c.names, c.what);
    }
  }
}

}  // namespace
