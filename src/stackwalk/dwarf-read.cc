// Bounds-checked reading of DWARF sections and of attribute values.
//
// Every read checks the bytes left before touching memory; the first read
// that would run past the end reports "DWARF underflow" once for the buffer
// and yields 0, so callers can read a whole record and check the underflow
// flag afterwards.  Texts taken from string sections must end inside their
// section, so that a later strlen never leaves it.
#include <cstdio>
#include <cstring>

#include "stackwalk/dwarf.h"

// Turns raw section bytes into numbers, texts and classed attribute values for the code that walks
// DIEs. A dwarf_buffer is a cursor whose pos and left move together; the readers build on
// need_bytes, and dwarf_read_attribute picks among them by form. Indexed strings and addresses
// stay indexes at that point, because the base they need may come from a later attribute of the
// same DIE. Once the DIE is read, dwarf_resolve_string and dwarf_resolve_address look them up
// through a temporary buffer of their own. Texts are never copied: they point into the section,
// which must outlive them.
void dwarf_buffer_init(dwarf_buffer *buffer, const char *name, const unsigned char *start,
                       uint64_t size, int big_endian, stackwalk_failure_callback error_callback,
                       void *data) {
  buffer->name = name;
  buffer->start = start;
  buffer->pos = start;
  buffer->left = size;
  buffer->big_endian = big_endian;
  buffer->error_callback = error_callback;
  buffer->data = data;
  buffer->reported_underflow = 0;
}

// Never inlined: its text would otherwise enlarge the frame of every
// reader, on the stack of every lookup.
__attribute__((noinline, cold)) void dwarf_buffer_error(dwarf_buffer *buffer, const char *message,
                                                        int errnum) {
  // The text lives on this stack frame, so a callback that wants to keep it must copy it. Longer
  // messages are cut to fit.
  char text[200];
  // The position counts from the start of the section, even for a buffer narrowed to one unit,
  // because narrowing changes pos and left but not start.
  snprintf(text, sizeof text, "%s in %s at %d", message, buffer->name,
           static_cast<int>(buffer->pos - buffer->start));
  buffer->error_callback(buffer->data, text, errnum);
}

// Compares the count with the bytes left instead of advancing a pointer, so a huge count from the
// file cannot wrap. A refusal consumes nothing: with 3 bytes left a 4-byte read yields 0, yet a
// 1-byte read after it still succeeds. The flag, not the value, therefore tells whether a record
// was whole.
static bool need_bytes(dwarf_buffer *buffer, uint64_t count) {
  if (count <= buffer->left) return true;
  if (!buffer->reported_underflow) {
    dwarf_buffer_error(buffer, "DWARF underflow", 0);
    buffer->reported_underflow = 1;
  }
  return false;
}

// All or nothing: when COUNT is too large the position stays put. A count of 0 succeeds even at
// the end of the buffer.
int dwarf_skip(dwarf_buffer *buffer, uint64_t count) {
  if (!need_bytes(buffer, count)) return 0;
  buffer->pos += count;
  buffer->left -= count;
  return 1;
}

// An unsigned number of SIZE bytes in the buffer's byte order.
static uint64_t read_number(dwarf_buffer *buffer, int size) {
  if (!need_bytes(buffer, size)) return 0;
  uint64_t value = 0;
  for (int i = 0; i < size; i++) {
    // Bytes 12 34 with SIZE 2 get shifts 8 and 0 in big-endian order, giving 0x1234, and shifts 0
    // and 8 in little-endian order, giving 0x3412.
    int shift = buffer->big_endian ? 8 * (size - 1 - i) : 8 * i;
    // Widened before the shift: the byte would otherwise be promoted to int, where a shift of 32
    // or more is undefined.
    value |= static_cast<uint64_t>(buffer->pos[i]) << shift;
  }
  buffer->pos += size;
  buffer->left -= size;
  return value;
}

uint8_t dwarf_read_u8(dwarf_buffer *buffer) { return static_cast<uint8_t>(read_number(buffer, 1)); }
// The number arrives zero-extended and the narrowing restores its sign: 0xfb becomes -5.
int8_t dwarf_read_s8(dwarf_buffer *buffer) { return static_cast<int8_t>(read_number(buffer, 1)); }
uint16_t dwarf_read_u16(dwarf_buffer *buffer) {
  return static_cast<uint16_t>(read_number(buffer, 2));
}
uint32_t dwarf_read_u24(dwarf_buffer *buffer) {
  return static_cast<uint32_t>(read_number(buffer, 3));
}
uint32_t dwarf_read_u32(dwarf_buffer *buffer) {
  return static_cast<uint32_t>(read_number(buffer, 4));
}
uint64_t dwarf_read_u64(dwarf_buffer *buffer) { return read_number(buffer, 8); }

// The width follows the DWARF format found in the initial length, not the target's address size; a
// 64-bit program often carries 4-byte offsets.
uint64_t dwarf_read_offset(dwarf_buffer *buffer, int is_dwarf64) {
  return is_dwarf64 ? dwarf_read_u64(buffer) : dwarf_read_u32(buffer);
}

// An unknown size is reported and yields 0, but neither moves the buffer nor sets the underflow
// flag. A loop that reads addresses until a terminator must check the size itself, as
// add_ranges_list does.
uint64_t dwarf_read_address(dwarf_buffer *buffer, int address_size) {
  if (address_size == 1 || address_size == 2 || address_size == 4 || address_size == 8)
    return read_number(buffer, address_size);
  dwarf_buffer_error(buffer, "unrecognized address size", 0);
  return 0;
}

// The marker 0xffffffff announces the 64-bit format, with the real length in the next 8 bytes. The
// field thus takes 4 or 12 bytes, which the length itself does not include; read_unit_header adds
// them to find the next unit.
uint64_t dwarf_read_initial_length(dwarf_buffer *buffer, int *is_dwarf64) {
  uint64_t length = dwarf_read_u32(buffer);
  *is_dwarf64 = length == 0xffffffff;
  if (*is_dwarf64) length = dwarf_read_u64(buffer);
  return length;
}

// The bytes of one LEB128 number: payload bits below shift 64 are kept and
// an overflow is reported once, reading on to the number's end.
static uint64_t read_leb128(dwarf_buffer *buffer, bool is_signed, unsigned *shift_out,
                            uint8_t *last_out) {
  uint64_t value = 0;
  unsigned shift = 0;
  bool overflow = false;
  uint8_t byte;
  do {
    // Leaves both outputs unwritten and drops the bits gathered so far, so a caller that uses the
    // outputs must set them beforehand.
    if (!need_bytes(buffer, 1)) return 0;
    byte = *buffer->pos++;
    buffer->left--;
    // Shifting a 64-bit value by 64 or more is undefined, so later payloads are left out.
    if (shift < 64) {
      // Seven bits per byte, lowest first: e5 8e 26 gives 0x65 + (0x0e << 7) + (0x26 << 14) =
      // 624485.
      value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    } else if (!overflow) {
      // An overflow does not set the underflow flag, so the caller carries on with the truncated
      // value; since the loop runs to the number's last byte, the next read starts in the right
      // place.
      dwarf_buffer_error(buffer, is_signed ? "signed LEB128 overflows uint64_t"
                                           : "LEB128 overflows uint64_t", 0);
      overflow = true;
    }
    shift += 7;
  } while (byte & 0x80);
  *shift_out = shift;
  *last_out = byte;
  return value;
}

uint64_t dwarf_read_uleb128(dwarf_buffer *buffer) {
  unsigned shift;
  uint8_t last;
  return read_leb128(buffer, false, &shift, &last);
}

int64_t dwarf_read_sleb128(dwarf_buffer *buffer) {
  // These zeros matter on underflow: with no sign bit in LAST, the result stays 0.
  unsigned shift = 0;
  uint8_t last = 0;
  uint64_t value = read_leb128(buffer, true, &shift, &last);
  // Bit 0x40 of the last byte is the sign, copied into every bit above the payload. The single
  // byte 7e has shift 7 and becomes -2; 80 7f has shift 14 and becomes -128. At shift 64 or more
  // there are no bits left to fill.
  if (shift < 64 && (last & 0x40)) value |= ~static_cast<uint64_t>(0) << shift;
  return static_cast<int64_t>(value);
}

// Returns a text stored in place and moves past its terminator. On failure the position stays put
// and *LENGTH is not written.
const char *dwarf_read_string(dwarf_buffer *buffer, size_t *length) {
  const void *end = memchr(buffer->pos, 0, buffer->left);
  if (!end) {
    // One byte more than is left can never be had, so this call serves only to report the
    // underflow and set the flag.
    need_bytes(buffer, buffer->left + 1);
    return nullptr;
  }
  const char *text = reinterpret_cast<const char *>(buffer->pos);
  *length = static_cast<size_t>(static_cast<const unsigned char *>(end) - buffer->pos);
  dwarf_skip(buffer, *length + 1);
  return text;
}

// The text at OFFSET of a string section and its *LENGTH, or null when the
// offset is out of the section or the text does not end inside it.
static const char *section_text(const dwarf_sections *sections, int index, uint64_t offset,
                                size_t *length) {
  // Tested first so that the subtraction below cannot wrap. An offset equal to the size is refused
  // too, since even an empty text needs its terminating byte.
  if (offset >= sections->size[index]) return nullptr;
  const unsigned char *text = sections->data[index] + offset;
  const void *end = memchr(text, 0, sections->size[index] - offset);
  if (!end) return nullptr;
  *length = static_cast<size_t>(static_cast<const unsigned char *>(end) - text);
  return reinterpret_cast<const char *>(text);
}

// The length travels in the number field, where dwarf_resolve_string picks it up again. The
// constant 1 lets callers return this call directly as their success.
static int set_string(const char *text, size_t length, attribute_value *value) {
  value->value_class = ATTR_STRING;
  value->number = length;
  value->string = text;
  return 1;
}

// A form whose value is an offset into a string section.
static int read_string_offset(dwarf_buffer *buffer, int is_dwarf64,
                              const dwarf_sections *sections, int index, const char *message,
                              attribute_value *value) {
  uint64_t offset = dwarf_read_offset(buffer, is_dwarf64);
  // Checked before the lookup: the 0 of a failed read could pass for a valid offset and yield the
  // section's first text.
  if (buffer->reported_underflow) return 0;
  size_t length;
  const char *text = section_text(sections, index, offset, &length);
  if (!text) {
    dwarf_buffer_error(buffer, message, 0);
    return 0;
  }
  return set_string(text, length, value);
}

// The number is an argument, so its read has already run when the flag is tested here. An
// underflow from any earlier read of the buffer fails the value as well.
static int set_value(dwarf_buffer *buffer, attribute_class value_class, uint64_t number,
                     attribute_value *value) {
  value->value_class = value_class;
  value->number = number;
  return !buffer->reported_underflow;
}

// Attribute values, by form: the table of DWARF 2 to 5 forms and the
// toolchain's own extensions for split and supplementary files.
int dwarf_read_attribute(uint32_t form, int64_t implicit_const, dwarf_buffer *buffer,
                         int is_dwarf64, int version, int address_size,
                         const dwarf_sections *sections, const dwarf_object *supplementary,
                         attribute_value *value) {
  // Some paths below succeed without setting a value, and their callers must then find ATTR_NONE
  // instead of leftovers.
  value->value_class = ATTR_NONE;
  value->number = 0;
  value->string = nullptr;
  switch (form) {
    case DW_FORM_addr:
      return set_value(buffer, ATTR_ADDRESS, dwarf_read_address(buffer, address_size), value);
    case DW_FORM_block2:
      // Block contents are passed over and only the class is kept. If the length itself underflows
      // it reads as 0 and the skip succeeds; the flag test in set_value then makes the attribute
      // fail.
      return dwarf_skip(buffer, dwarf_read_u16(buffer)) && set_value(buffer, ATTR_BLOCK, 0, value);
    case DW_FORM_block4:
      return dwarf_skip(buffer, dwarf_read_u32(buffer)) && set_value(buffer, ATTR_BLOCK, 0, value);
    case DW_FORM_block:
      return dwarf_skip(buffer, dwarf_read_uleb128(buffer)) &&
             set_value(buffer, ATTR_BLOCK, 0, value);
    case DW_FORM_block1:
      return dwarf_skip(buffer, dwarf_read_u8(buffer)) && set_value(buffer, ATTR_BLOCK, 0, value);
    case DW_FORM_data2: return set_value(buffer, ATTR_UNSIGNED, dwarf_read_u16(buffer), value);
    case DW_FORM_data4: return set_value(buffer, ATTR_UNSIGNED, dwarf_read_u32(buffer), value);
    case DW_FORM_data8: return set_value(buffer, ATTR_UNSIGNED, dwarf_read_u64(buffer), value);
    case DW_FORM_data1:
    case DW_FORM_flag: return set_value(buffer, ATTR_UNSIGNED, dwarf_read_u8(buffer), value);
    case DW_FORM_udata: return set_value(buffer, ATTR_UNSIGNED, dwarf_read_uleb128(buffer), value);
    case DW_FORM_string: {
      size_t length;
      const char *text = dwarf_read_string(buffer, &length);
      return text && set_string(text, length, value);
    }
    case DW_FORM_sdata:
      // A negative number is kept in two's complement, so -2 is stored as 0xfffffffffffffffe and a
      // reader must cast it back to signed.
      return set_value(buffer, ATTR_SIGNED, static_cast<uint64_t>(dwarf_read_sleb128(buffer)),
                       value);
    case DW_FORM_strp:
      return read_string_offset(buffer, is_dwarf64, sections, DEBUG_STR,
                                "DW_FORM_strp out of range", value);
    case DW_FORM_ref_addr:
      // Version 2 gave this form the size of an address; later versions made it an offset of the
      // DWARF format. The wrong width would misplace every attribute after it.
      return set_value(buffer, ATTR_INFO_REFERENCE,
                       version == 2 ? dwarf_read_address(buffer, address_size)
                                    : dwarf_read_offset(buffer, is_dwarf64),
                       value);
    // These references count from the start of their own unit, while DW_FORM_ref_addr counts from
    // the start of .debug_info; the two classes keep them apart.
    case DW_FORM_ref1: return set_value(buffer, ATTR_UNIT_REFERENCE, dwarf_read_u8(buffer), value);
    case DW_FORM_ref2: return set_value(buffer, ATTR_UNIT_REFERENCE, dwarf_read_u16(buffer), value);
    case DW_FORM_ref4: return set_value(buffer, ATTR_UNIT_REFERENCE, dwarf_read_u32(buffer), value);
    case DW_FORM_ref8: return set_value(buffer, ATTR_UNIT_REFERENCE, dwarf_read_u64(buffer), value);
    case DW_FORM_ref_udata:
      return set_value(buffer, ATTR_UNIT_REFERENCE, dwarf_read_uleb128(buffer), value);
    case DW_FORM_indirect: {
      // An indirect form names the real one; chains are followed in a loop.
      uint64_t real = dwarf_read_uleb128(buffer);
      if (buffer->reported_underflow) return 0;
      // A long run of indirect forms costs no stack here, and the call below recurses only once
      // because the form it passes is no longer indirect.
      while (real == DW_FORM_indirect) {
        real = dwarf_read_uleb128(buffer);
        if (buffer->reported_underflow) return 0;
      }
      // The constant of that form lives in the abbreviation entry, and an indirect form has none
      // to offer.
      if (real == DW_FORM_implicit_const) {
        dwarf_buffer_error(buffer, "DW_FORM_indirect to DW_FORM_implicit_const", 0);
        return 0;
      }
      // A plain cast would fold a large number onto a real form, 0x100000008 onto DW_FORM_string
      // for instance. Form 0 ends in the default case and is reported.
      if (real > 0xffffffff) real = 0;
      return dwarf_read_attribute(static_cast<uint32_t>(real), 0, buffer, is_dwarf64, version,
                                  address_size, sections, supplementary, value);
    }
    case DW_FORM_sec_offset:
      return set_value(buffer, ATTR_SECTION_OFFSET, dwarf_read_offset(buffer, is_dwarf64), value);
    case DW_FORM_exprloc:
      return dwarf_skip(buffer, dwarf_read_uleb128(buffer)) &&
             set_value(buffer, ATTR_EXPRESSION, 0, value);
    // Takes no bytes from the buffer: being listed in the abbreviation is what makes the flag
    // true.
    case DW_FORM_flag_present: return set_value(buffer, ATTR_UNSIGNED, 1, value);
    case DW_FORM_strx:
      return set_value(buffer, ATTR_STRING_INDEX, dwarf_read_uleb128(buffer), value);
    case DW_FORM_strx1: return set_value(buffer, ATTR_STRING_INDEX, dwarf_read_u8(buffer), value);
    case DW_FORM_strx2: return set_value(buffer, ATTR_STRING_INDEX, dwarf_read_u16(buffer), value);
    case DW_FORM_strx3: return set_value(buffer, ATTR_STRING_INDEX, dwarf_read_u24(buffer), value);
    case DW_FORM_strx4: return set_value(buffer, ATTR_STRING_INDEX, dwarf_read_u32(buffer), value);
    case DW_FORM_addrx:
      return set_value(buffer, ATTR_ADDRESS_INDEX, dwarf_read_uleb128(buffer), value);
    case DW_FORM_addrx1: return set_value(buffer, ATTR_ADDRESS_INDEX, dwarf_read_u8(buffer), value);
    case DW_FORM_addrx2:
      return set_value(buffer, ATTR_ADDRESS_INDEX, dwarf_read_u16(buffer), value);
    case DW_FORM_addrx3:
      return set_value(buffer, ATTR_ADDRESS_INDEX, dwarf_read_u24(buffer), value);
    case DW_FORM_addrx4:
      return set_value(buffer, ATTR_ADDRESS_INDEX, dwarf_read_u32(buffer), value);
    case DW_FORM_ref_sup4:
      return set_value(buffer, ATTR_SECTION_OFFSET, dwarf_read_u32(buffer), value);
    case DW_FORM_ref_sup8:
      return set_value(buffer, ATTR_SECTION_OFFSET, dwarf_read_u64(buffer), value);
    case DW_FORM_strp_sup:
    case DW_FORM_KOLU_strp_alt: {
      uint64_t offset = dwarf_read_offset(buffer, is_dwarf64);
      if (buffer->reported_underflow) return 0;
      // The offset has been consumed, so the attributes after it can still be read; the value
      // stays ATTR_NONE and the attribute counts as absent.
      if (!supplementary) return 1;
      size_t length;
      const char *text = section_text(&supplementary->sections, DEBUG_STR, offset, &length);
      if (!text) {
        dwarf_buffer_error(buffer, "DW_FORM_strp_sup out of range", 0);
        return 0;
      }
      return set_string(text, length, value);
    }
    case DW_FORM_data16: return dwarf_skip(buffer, 16) && set_value(buffer, ATTR_BLOCK, 0, value);
    case DW_FORM_line_strp:
      return read_string_offset(buffer, is_dwarf64, sections, DEBUG_LINE_STR,
                                "DW_FORM_line_strp out of range", value);
    case DW_FORM_ref_sig8:
      return set_value(buffer, ATTR_TYPE_REFERENCE, dwarf_read_u64(buffer), value);
    // Reads nothing from the buffer, since the value comes from the abbreviation entry.
    case DW_FORM_implicit_const:
      return set_value(buffer, ATTR_UNSIGNED, static_cast<uint64_t>(implicit_const), value);
    case DW_FORM_loclistx:
      return set_value(buffer, ATTR_SECTION_OFFSET, dwarf_read_uleb128(buffer), value);
    case DW_FORM_rnglistx:
      // The separate class tells add_rnglists to go through the unit's offset table first instead
      // of using the number as a section offset.
      return set_value(buffer, ATTR_RANGE_LIST_INDEX, dwarf_read_uleb128(buffer), value);
    case DW_FORM_KOLU_addr_index:
    case DW_FORM_KOLU_str_index:
      return set_value(buffer, ATTR_SECTION_OFFSET, dwarf_read_uleb128(buffer), value);
    case DW_FORM_KOLU_ref_alt: {
      uint64_t offset = dwarf_read_offset(buffer, is_dwarf64);
      if (buffer->reported_underflow) return 0;
      // As with the alternate strings, a reference into an absent supplementary file is passed
      // over without failing the DIE.
      if (!supplementary) return 1;
      return set_value(buffer, ATTR_SUP_REFERENCE, offset, value);
    }
    default:
      // The size of an unknown form is unknown as well, so nothing after it in the unit could be
      // located.
      dwarf_buffer_error(buffer, "unrecognized DWARF form", -1);
      return 0;
  }
}

// String values are used as they are; a string index goes through the
// unit's slice of .debug_str_offsets to an offset in .debug_str.
int dwarf_resolve_string(const dwarf_sections *sections, int is_dwarf64, int big_endian,
                         uint64_t str_offsets_base, const attribute_value *value,
                         stackwalk_failure_callback error_callback, void *data,
                         const char **text, size_t *length) {
  if (value->value_class == ATTR_STRING) {
    *text = value->string;
    if (length) *length = value->number;
    return 1;
  }
  // Any other class, ATTR_NONE included, succeeds and leaves *TEXT and *LENGTH untouched, so the
  // caller must preset them; read_unit_die relies on the unit having been zeroed.
  if (value->value_class != ATTR_STRING_INDEX) return 1;
  uint64_t entry_size = is_dwarf64 ? 8 : 4;
  uint64_t size = sections->size[DEBUG_STR_OFFSETS];
  if (value->number > (UINT64_MAX - str_offsets_base) / entry_size - 1 ||
      str_offsets_base + value->number * entry_size + entry_size > size) {
    error_callback(data, "DW_FORM_strx value out of range", 0);
    return 0;
  }
  // With base 8, index 3 and 4-byte entries the offset is 20, and the entry takes bytes 20 to 23.
  uint64_t offset = str_offsets_base + value->number * entry_size;
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_str_offsets", sections->data[DEBUG_STR_OFFSETS], size,
                    big_endian, error_callback, data);
  dwarf_skip(&buffer, offset);
  uint64_t entry = dwarf_read_offset(&buffer, is_dwarf64);
  size_t found_length;
  const char *found = section_text(sections, DEBUG_STR, entry, &found_length);
  if (!found) {
    // Here the index was good but the offset stored under it was not; the position reported lies
    // just past that entry.
    dwarf_buffer_error(&buffer, "DW_FORM_strx offset out of range", 0);
    return 0;
  }
  *text = found;
  if (length) *length = found_length;
  return 1;
}

// INDEX is taken by value, so *ADDRESS may be the very variable that held it, as in
// dwarf_add_ranges.
int dwarf_resolve_address(const dwarf_sections *sections, const dwarf_unit *unit, uint64_t index,
                          int big_endian, stackwalk_failure_callback error_callback, void *data,
                          uint64_t *address) {
  uint64_t size = static_cast<uint64_t>(unit->address_size);
  uint64_t section_size = sections->size[DEBUG_ADDR];
  // The size is a divisor in the next test, so 0 has to be ruled out first.
  if (size == 0 || index > (UINT64_MAX - unit->addr_base) / size - 1 ||
      unit->addr_base + index * size + size > section_size) {
    error_callback(data, "DW_FORM_addrx value out of range", 0);
    return 0;
  }
  dwarf_buffer buffer;
  dwarf_buffer_init(&buffer, ".debug_addr", sections->data[DEBUG_ADDR], section_size, big_endian,
                    error_callback, data);
  dwarf_skip(&buffer, unit->addr_base + index * size);
  *address = dwarf_read_address(&buffer, unit->address_size);
  return !buffer.reported_underflow;
}

// Returns 1 when the attribute was taken into RANGES, and 0 when it is another attribute or has an
// unsuitable class; read_unit_die then goes on to try it as a name or a base. Indexes are stored
// unresolved, and a repeated attribute replaces the earlier one.
int dwarf_update_pc_range(uint32_t attribute, const attribute_value *value, pc_range_set *ranges) {
  attribute_class value_class = value->value_class;
  switch (attribute) {
    case DW_AT_low_pc:
      if (value_class != ATTR_ADDRESS && value_class != ATTR_ADDRESS_INDEX) return 0;
      ranges->low_pc = value->number;
      ranges->have_low_pc = 1;
      ranges->low_pc_is_index = value_class == ATTR_ADDRESS_INDEX;
      return 1;
    case DW_AT_high_pc:
      if (value_class != ATTR_ADDRESS && value_class != ATTR_ADDRESS_INDEX &&
          value_class != ATTR_UNSIGNED)
        return 0;
      ranges->high_pc = value->number;
      ranges->have_high_pc = 1;
      ranges->high_pc_is_index = value_class == ATTR_ADDRESS_INDEX;
      // A constant is a length counted from the low pc: low 0x1000 with constant 0x40 ends at
      // 0x1040. dwarf_add_ranges does the addition, after resolving an indexed low pc.
      ranges->high_pc_is_relative = value_class == ATTR_UNSIGNED;
      return 1;
    case DW_AT_ranges:
      // Plain constants are accepted because DWARF before version 4 wrote section offsets with the
      // data4 and data8 forms.
      if (value_class != ATTR_UNSIGNED && value_class != ATTR_SECTION_OFFSET &&
          value_class != ATTR_RANGE_LIST_INDEX)
        return 0;
      ranges->ranges = value->number;
      ranges->have_ranges = 1;
      ranges->ranges_is_index = value_class == ATTR_RANGE_LIST_INDEX;
      return 1;
    default:
      return 0;
  }
}
