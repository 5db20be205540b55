// The ARM spec functions: canonical architecture names, the automatic FPU,
// the instruction-set mode and the BE8 link option.
//
// Canonicalisation works on ISA bit sets, never on the words given: the
// selected architecture or processor, its '+features', the FPU and the float
// ABI make one set; what lies beyond the architecture's own bits is then
// expressed with the architecture's feature list.  Every plain feature that
// fits inside that rest is a candidate, and walking the candidates from the
// last to the first, one whose bits the later ones already cover is dropped,
// so the result names the fewest and widest features in list order.
//
// Spec functions take the words of their call as key-value pairs; a
// malformed list is a fatal error, an unknown name an error and an empty
// result, so that the spec goes on and the run fails through the error
// count.  A function that builds its result keeps it until its next call.
#include "common/config/arm/arm-common.h"

#include <cstdlib>
#include <cstring>

#include "diagnostic.h"
#include "sort.h"
#include "support/alloc.h"

const char *auto_fpu_name = "softvfp";

namespace {

// Coprocessor extensions (cdecp0 to cdecp7), which multilib selection
// ignores.
const uint8_t coprocessor_bits[] = {1, 4, 6, 8, 9, 10, 11, 63, 0};

char *canon_driver_text;
char *canon_multilib_text;
char *auto_mfpu_text;
char *rewritten_arch_text;

// Replaces the text a function returned last.
const char *keep_result(char *&slot, char *text) {
  free(slot);
  slot = text;
  return text;
}

bool list_has_bit(const uint8_t *list, unsigned bit) {
  for (; *list; ++list)
    if (*list == bit) return true;
  return false;
}

// A set that frees itself.
struct isa_set {
  sbitmap *map = arm_isa_create();
  isa_set() = default;
  explicit isa_set(const uint8_t *list) { isa_list_to_bitmap(map, list); }
  isa_set(const isa_set &) = delete;
  isa_set &operator=(const isa_set &) = delete;
  ~isa_set() { free(map); }
};

void add_list(sbitmap *set, const uint8_t *list) {
  for (; *list; ++list) sbitmap_set_bit(set, *list);
}

void remove_list(sbitmap *set, const uint8_t *list) {
  for (; *list; ++list) sbitmap_clear_bit(set, *list);
}

// Before a named FPU replaces a processor's own: every remove feature of
// the processor that takes the FPU away, or the whole FPU part when it has
// none.
void remove_cpu_fpu(sbitmap *set, const arm_cpu_row *cpu) {
  bool removed = false;
  for (const arm_feature_row *f = cpu->common.features; f && f->name; ++f)
    if (f->remove && list_has_bit(f->isa_bits, arm_isa_bit_fpu)) {
      remove_list(set, f->isa_bits);
      removed = true;
    }
  if (!removed) remove_list(set, arm_fpu_isa_bits);
}

bool is_plain(const arm_feature_row *f) { return !f->remove && !f->alias; }

// ARCH's name followed by the features that express the bits of SET beyond
// the architecture's own; FPU is the FPU named on the command line or null.
char *canonical_arch_name(const arm_arch_row *arch, const sbitmap *set, const arm_fpu_row *fpu) {
  const arm_feature_row *list = arch->common.features;
  if (!list) return checked_strdup(arch->common.name);
  isa_set own(arch->common.isa_bits), rest, bits;
  bitmap_and_compl(rest.map, set, own.map);
  if (sbitmap_all_clear_p(rest.map)) return checked_strdup(arch->common.name);

  size_t count = 0;
  while (list[count].name) ++count;
  bool *chosen = static_cast<bool *>(checked_calloc(count, sizeof(bool)));
  isa_set left;
  sbitmap_copy_bits(left.map, rest.map);
  for (size_t i = 0; i < count; ++i) {
    isa_list_to_bitmap(bits.map, list[i].isa_bits);
    if (is_plain(&list[i]) && sbitmap_subset_p(bits.map, rest.map)) {
      chosen[i] = true;
      bitmap_and_compl(left.map, left.map, bits.map);
    }
  }
  // An FPU that no feature covers exactly: the first feature holding it.
  if (sbitmap_bit_p(left.map, arm_isa_bit_fpu) && fpu && list_has_bit(fpu->isa_bits, arm_isa_bit_fpu)) {
    isa_set fpu_bits(fpu->isa_bits);
    for (size_t i = 0; i < count; ++i) {
      isa_list_to_bitmap(bits.map, list[i].isa_bits);
      if (is_plain(&list[i]) && sbitmap_subset_p(fpu_bits.map, bits.map)) {
        chosen[i] = true;
        break;
      }
    }
  }
  isa_set covered;
  for (size_t i = count; i-- > 0;) {
    if (!chosen[i]) continue;
    isa_list_to_bitmap(bits.map, list[i].isa_bits);
    if (sbitmap_subset_p(bits.map, covered.map))
      chosen[i] = false;
    else
      sbitmap_ior_changed(covered.map, covered.map, bits.map);
  }
  char *result = checked_strdup(arch->common.name);
  for (size_t i = 0; i < count; ++i)
    if (chosen[i]) result = concat_strings_free_first(result, result, "+", list[i].name, nullptr);
  free(chosen);
  return result;
}

int compare_names(const void *a, const void *b) {
  return strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

}  // namespace

const char *arm_rewrite_mcpu(int argc, const char **argv) {
  VORN_ASSERT(argc > 0, "specs call it under -mcpu=, with the values of that switch");
  return argv[argc - 1];
}

const char *arm_rewrite_march(int argc, const char **argv) {
  VORN_ASSERT(argc > 0, "specs call it under -march= or -mcpu=, with the values of that switch");
  return argv[argc - 1];
}

// Words: { "arch" | "cpu" } VALUE pairs; the last of each key wins.
const char *select_target_mode(int argc, const char **argv) {
  if (argc % 2 != 0)
    fatal_error(UNKNOWN_LOCATION, "%%:%<target_mode_check%> takes an even number of parameters");
  const char *arch = nullptr, *cpu = nullptr;
  for (int i = 0; i < argc; i += 2) {
    if (strcmp(argv[i], "arch") == 0)
      arch = argv[i + 1];
    else if (strcmp(argv[i], "cpu") == 0)
      cpu = argv[i + 1];
    else
      fatal_error(UNKNOWN_LOCATION, "unrecognized option passed to %%:%<target_mode_check%>");
  }
  if (arch) {
    const arm_arch_row *row = find_arch_by_name(arm_all_architectures, "-march", arch, false);
    return row && !list_has_bit(row->common.isa_bits, arm_isa_bit_arm_state) ? "-mthumb" : "-marm";
  }
  if (cpu) {
    const arm_cpu_row *row = find_cpu_by_name(arm_all_cpus, "-mcpu", cpu, false);
    if (row && !list_has_bit(row->common.isa_bits, arm_isa_bit_arm_state)) return "-mthumb";
  }
  return "-marm";
}

// Words: "little", "big", "be8" and "arch" NAME, in any order.
const char *arm_be8_option(int argc, const char **argv) {
  bool big = false, be8 = false;
  const char *arch = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "little") == 0)
      big = false;
    else if (strcmp(argv[i], "big") == 0)
      big = true;
    else if (strcmp(argv[i], "be8") == 0)
      be8 = true;
    else if (strcmp(argv[i], "arch") == 0 && i + 1 < argc)
      arch = argv[++i];
    else
      VORN_UNREACHABLE("specs pass only these words, with a name after each \"arch\"");
  }
  if (!big) return "";
  if (be8) return "--be8";
  if (!arch) return "";
  const arm_arch_row *row = find_arch_by_name(arm_all_architectures, "-march", arch, true);
  return row && list_has_bit(row->common.isa_bits, arm_isa_bit_be8) ? "--be8" : "";
}

// Words: { "arch" NAME } pairs; the last one counts.  A lone trailing
// "arch" without a name is ignored.
const char *arm_asm_auto_mfpu(int argc, const char **argv) {
  const char *arch = nullptr;
  for (int i = 0; i < argc; i += 2) {
    if (strcmp(argv[i], "arch") != 0)
      fatal_error(UNKNOWN_LOCATION, "unrecognized operand to %%:%<asm_auto_mfpu%>");
    if (i + 1 < argc) arch = argv[i + 1];
  }
  VORN_ASSERT(arch, "the driver's self specs always add a -march=, passed here as \"arch\" NAME");
  const arm_arch_row *row = find_arch_by_name(arm_all_architectures, "-march", arch, true);
  if (!row) return "";
  isa_set set(row->common.isa_bits), fpu_mask(arm_fpu_isa_bits), fpu_part, bits;
  arm_parse_option_features(set.map, &row->common, strchr(arch, '+'));
  sbitmap_and_changed(fpu_part.map, set.map, fpu_mask.map);
  if (!sbitmap_all_clear_p(fpu_part.map)) {
    const arm_fpu_row *match = nullptr;
    for (const arm_fpu_row &fpu : arm_all_fpus) {
      isa_list_to_bitmap(bits.map, fpu.isa_bits);
      if (sbitmap_same_p(bits.map, fpu_part.map)) {
        match = &fpu;
        break;
      }
    }
    if (match)
      auto_fpu_name = match->name;
    else
      VORN_ASSERT(sbitmap_bit_p(set.map, arm_isa_bit_quirk_fpu),
                  "the FPU table has a row for each FPU part of an architecture without the quirk");
  }
  return keep_result(auto_mfpu_text, concat_strings("-mfpu=", auto_fpu_name, nullptr));
}

// Words: { "arch" | "cpu" | "fpu" | "abi" } VALUE pairs; the last of each
// key wins; "fpu" defaults to "auto" and "abi" to "hard".
char *arm_canon_arch_option_1(int argc, const char **argv, bool multilib) {
  if (argc % 2 != 0)
    fatal_error(UNKNOWN_LOCATION, "%%:%<canon_for_mlib%> takes 1 or more pairs of parameters");
  const char *arch = nullptr, *cpu = nullptr, *fpu = "auto", *abi = "hard";
  for (int i = 0; i < argc; i += 2) {
    const char *key = argv[i], *value = argv[i + 1];
    if (strcmp(key, "arch") == 0)
      arch = value;
    else if (strcmp(key, "cpu") == 0)
      cpu = value;
    else if (strcmp(key, "fpu") == 0)
      fpu = value;
    else if (strcmp(key, "abi") == 0)
      abi = value;
    else
      fatal_error(UNKNOWN_LOCATION, "unrecognized operand to %%:%<canon_for_mlib%>");
  }
  VORN_ASSERT(arch || cpu, "the configured default adds -march= unless -mcpu= is given");
  bool named_fpu = strcmp(fpu, "auto") != 0;
  const arm_fpu_row *fpu_row = nullptr;
  const arm_arch_row *arch_row;
  isa_set set;
  if (arch) {
    arch_row = find_arch_by_name(arm_all_architectures, "-march", arch, !multilib);
    if (!arch_row) return checked_strdup("");
    isa_list_to_bitmap(set.map, arch_row->common.isa_bits);
    arm_parse_option_features(set.map, &arch_row->common, strchr(arch, '+'));
    if (multilib) remove_list(set.map, coprocessor_bits);
  } else {
    const arm_cpu_row *cpu_row = find_cpu_by_name(arm_all_cpus, "-mcpu", cpu, !multilib);
    if (!cpu_row) return checked_strdup("");
    isa_list_to_bitmap(set.map, cpu_row->common.isa_bits);
    arm_parse_option_features(set.map, &cpu_row->common, strchr(cpu, '+'));
    if (named_fpu) remove_cpu_fpu(set.map, cpu_row);
    arch_row = &arm_all_architectures[cpu_row->arch];
  }
  if (named_fpu) {
    fpu_row = find_fpu_by_name(fpu);
    if (!fpu_row) return checked_strdup("");
    add_list(set.map, fpu_row->isa_bits);
  }
  if (strcmp(abi, "soft") == 0) sbitmap_clear_bit(set.map, arm_isa_bit_fpu);
  return canonical_arch_name(arch_row, set.map, fpu_row);
}

const char *canon_arch_for_driver(int argc, const char **argv) {
  return keep_result(canon_driver_text, arm_canon_arch_option_1(argc, argv, false));
}

const char *canon_arch_for_multilib(int argc, const char **argv) {
  return keep_result(canon_multilib_text, arm_canon_arch_option_1(argc, argv, true));
}

const char *arm_rewrite_selected_arch(const char *arch) {
  const char *plus = strchr(arch, '+');
  if (!plus) return arch;
  const arm_arch_row *row = find_arch_by_name(arm_all_architectures, "-march", arch, true);
  if (!row) return arch;
  size_t pieces = 0;
  for (const char *p = plus; p; p = strchr(p + 1, '+')) ++pieces;
  const char **kept = static_cast<const char **>(checked_calloc(pieces, sizeof(const char *)));
  size_t count = 0;
  isa_set fpu_mask(arm_fpu_isa_bits), bits;
  for (const char *piece = plus + 1; piece;) {
    const char *end = strchr(piece, '+');
    size_t length = end ? static_cast<size_t>(end - piece) : strlen(piece);
    for (const arm_feature_row *f = row->common.features; f && f->name; ++f) {
      if (strncmp(f->name, piece, length) != 0 || f->name[length] != '\0') continue;
      VORN_ASSERT(!f->remove, "a selected architecture's name lists only the features it adds");
      isa_list_to_bitmap(bits.map, f->isa_bits);
      if (!sbitmap_subset_p(bits.map, fpu_mask.map)) kept[count++] = f->name;
      break;
    }
    piece = end ? end + 1 : nullptr;
  }
  sort_elements(kept, count, sizeof(const char *), compare_names);
  char *result = checked_strndup(arch, static_cast<size_t>(plus - arch));
  for (size_t i = 0; i < count; ++i) result = concat_strings_free_first(result, result, "+", kept[i], nullptr);
  free(kept);
  return keep_result(rewritten_arch_text, result);
}
