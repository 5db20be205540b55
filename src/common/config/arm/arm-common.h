// ARM architectures, processors and FPUs, and the spec functions that turn
// "-march=", "-mcpu=", "-mfpu=", "-mfloat-abi=" and endianness options into
// what the assembler, the linker and multilib selection need.
//
// The tables are generated from src/opt-data/arm-cpus.def (arm-cpu-data.cc),
// the same records that give the option enumerations their words.  Every
// row carries a set of ISA feature bits, written as a list of bit numbers
// ended by 0; the functions work on those sets as 65-bit sbitmaps (bits 0
// to 64, bit 0 unused).  A '+feature' suffix of a name adds or removes the
// bits of one entry of the row's feature list.
#ifndef VORN_COMMON_CONFIG_ARM_ARM_COMMON_H
#define VORN_COMMON_CONFIG_ARM_ARM_COMMON_H

#include <cstddef>
#include <cstdint>

#include "arm-cpu-data.h"
#include "sbitmap.h"

// ISA bits with a meaning of their own here.
enum arm_isa_bit : unsigned {
  arm_isa_bit_fpu = 2,       // an FPU exists; part of every FPU row
  arm_isa_bit_be8 = 25,      // big-endian images link as BE8 by default
  arm_isa_bit_quirk_fpu = 41,  // the FPU bits may match no FPU row
  arm_isa_bit_arm_state = 48,  // the ARM (non-Thumb) instruction state exists
};

// One '+feature' extension.  A list ends with a row without a name.
struct arm_feature_row {
  const char *name;
  bool remove;  // takes its bits away ("nofp")
  bool alias;   // a second spelling of another row
  const uint8_t *isa_bits;
};

// What architecture and processor rows share: the name, the feature list
// (null when the row takes no '+feature') and the ISA bits.
struct arm_option_row {
  const char *name;
  const arm_feature_row *features;
  const uint8_t *isa_bits;
};

struct arm_arch_row {
  arm_option_row common;
  const char *code;  // architecture code ("7A", "8M_MAIN")
  int base;          // base architecture number
  char profile;      // 'A', 'R', 'M' or 0
  int tune_cpu;      // index into arm_all_cpus
};

// Another spelling of a processor; hidden ones are accepted but not offered
// in lists of valid names.  A list ends with a row without a name.
struct arm_cpu_alias {
  const char *name;
  bool visible;
};

struct arm_cpu_row {
  arm_option_row common;
  const arm_cpu_alias *aliases;  // null when none
  int arch;                      // index into arm_all_architectures
};

struct arm_fpu_row {
  const char *name;
  const uint8_t *isa_bits;
};

// The generated tables; the architecture and processor tables end with a
// row without a name.
extern const arm_arch_row arm_all_architectures[arm_arch_count + 1];
extern const arm_cpu_row arm_all_cpus[arm_cpu_count + 1];
extern const arm_fpu_row arm_all_fpus[arm_fpu_count];
// The union of the FPU rows' bits: the part of a set that selects an FPU.
extern const uint8_t arm_fpu_isa_bits[];

// Sets of ISA bits.
sbitmap *arm_isa_create(void);
void isa_list_to_bitmap(sbitmap *set, const uint8_t *list);

// Lookups by the name before the first '+' of TEXT.  When COMPLAIN, an
// unknown name is an error naming OPTION ("-march", "-mcpu") with a note
// listing the valid names.  Null when unknown.
const arm_arch_row *find_arch_by_name(const arm_arch_row *table, const char *option,
                                      const char *text, bool complain);
const arm_cpu_row *find_cpu_by_name(const arm_cpu_row *table, const char *option,
                                    const char *text, bool complain);
// Exact lookup among the FPU names; an unknown one is always reported.
const arm_fpu_row *find_fpu_by_name(const char *name);

// Applies the '+feature' pieces of TEXT (from its first '+'; null: none) to
// SET (null: only check them) against ROW's feature list.
void arm_parse_option_features(sbitmap *set, const arm_option_row *row, const char *text);
void report_unknown_feature(const char *name, size_t length, const arm_option_row *row);

// The canonical "-march" text for the assembler (MULTILIB false) or for
// multilib selection, from "arch", "cpu", "fpu" and "abi" pairs; a new text
// for the caller.
char *arm_canon_arch_option_1(int argc, const char **argv, bool multilib);

// ARCH with its '+features' reduced to those that are not FPU selections,
// sorted by name; valid until the next call.
const char *arm_rewrite_selected_arch(const char *arch);

// At most 20 characters of TEXT, cut at the first '.' and then at the first
// '+', in a static buffer.
const char *truncate_cpu_name(const char *text);

// The spec functions: an argument count and vector in, a spec text out.
// Built texts stay valid until the next call of the same function.
const char *arm_rewrite_mcpu(int argc, const char **argv);
const char *arm_rewrite_march(int argc, const char **argv);
const char *arm_asm_auto_mfpu(int argc, const char **argv);
const char *canon_arch_for_driver(int argc, const char **argv);
const char *canon_arch_for_multilib(int argc, const char **argv);
const char *select_target_mode(int argc, const char **argv);
const char *arm_be8_option(int argc, const char **argv);

// The FPU name arm_asm_auto_mfpu chose last ("softvfp" before any choice).
extern const char *auto_fpu_name;

#endif
