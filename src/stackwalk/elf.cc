// Reading one ELF object: header checks, the section scan, the symbol
// table, separate debugging information, and the mapping of the DWARF
// sections that go to the unit reader.
//
// The section headers and their names are viewed once and scanned in
// order; the DWARF sections are found by name (plain, ".z"-compressed, or
// flagged compressed), and the build-id note, debug link, supplementary
// link and embedded debug image are remembered.  A build id or debug link
// that leads to a separate debugging file replaces the object's own DWARF
// with that file's; otherwise the DWARF sections are mapped (in one view
// when they lie close together), decompressed where needed and handed to
// the unit reader.  Every view is checked against the file's size first,
// so damaged offsets are reported instead of faulting.
//
// The files read for one object form a chain: the object, its separate
// debugging file, a supplementary file.  No file is opened twice in one
// chain, and a supplementary file ends it (its own links and embedded image
// are not followed), so links that name the object itself, or files that
// name each other, cannot lead the reader round in circles.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>

#include "stackwalk/decompress.h"
#include "stackwalk/elf.h"

namespace {

// The file format's names, kept together.
const char *const dwarf_section_names[DEBUG_SECTION_COUNT] = {
    ".debug_info",    ".debug_line", ".debug_abbrev",      ".debug_ranges",  ".debug_str",
    ".debug_addr",    ".debug_str_offsets", ".debug_line_str", ".debug_rnglists"};
const char build_id_section_name[] = ".note.kolu.build-id";
const char build_id_owner[] = "KOLU";  // compared with its NUL
const char debuglink_section_name[] = ".kolu_debuglink";
const char debugaltlink_section_name[] = ".kolu_debugaltlink";
const char debugdata_section_name[] = ".kolu_debugdata";
const char opd_section_name[] = ".opd";

const unsigned header_size = 64;
const unsigned section_header_size = 64;
const uint32_t SHT_PROGBITS = 1;
const uint32_t SHT_SYMTAB = 2;
const uint32_t SHT_DYNSYM = 11;
const uint64_t SHF_COMPRESSED = 0x800;
const uint16_t ET_DYN = 3;
const uint16_t EM_PPC64 = 21;
const uint32_t NT_BUILD_ID = 3;
const uint64_t single_view_span = 0x20000000;
const uint64_t single_view_slack = 0x10000;

uint64_t round_up4(uint64_t value) { return (value + 3) & ~static_cast<uint64_t>(3); }

struct section_header {
  uint32_t name;
  uint32_t type;
  uint64_t flags;
  uint64_t address;
  uint64_t offset;
  uint64_t size;
  uint32_t link;
};

section_header decode_section_header(const unsigned char *p, int big_endian) {
  section_header h;
  h.name = static_cast<uint32_t>(elf_get_number(p, 4, big_endian));
  h.type = static_cast<uint32_t>(elf_get_number(p + 4, 4, big_endian));
  h.flags = elf_get_number(p + 8, 8, big_endian);
  h.address = elf_get_number(p + 16, 8, big_endian);
  h.offset = elf_get_number(p + 24, 8, big_endian);
  h.size = elf_get_number(p + 32, 8, big_endian);
  h.link = static_cast<uint32_t>(elf_get_number(p + 40, 4, big_endian));
  return h;
}

struct debug_slot {
  uint64_t offset;
  uint64_t size;
  const unsigned char *data;
  int compressed;
};

// A view that is released when it holds a mapping.
struct held_view {
  file_view view{};
  bool held = false;
  const unsigned char *bytes() const { return static_cast<const unsigned char *>(view.data); }
};

// The state of one object read; views still held are released at the end.
struct object_reader {
  const elf_read_request *request;
  stackwalk_context *context;
  int descriptor;
  uint64_t file_size;
  // The files read for this object so far, this one included when it is
  // read from a file.
  const elf_file_chain *chain = nullptr;
  elf_file_chain link{};
  int big_endian = 0;
  uint16_t machine = 0;
  uint32_t flags = 0;
  uint64_t section_count = 0;
  uint64_t names_index = 0;
  uint64_t names_size = 0;
  held_view section_headers, names, build_id_note, debuglink, debugaltlink, debugdata, opd;
  const unsigned char *build_id = nullptr;
  size_t build_id_size = 0;
  const char *debuglink_name = nullptr;
  uint32_t debuglink_crc = 0;
  const char *altlink_name = nullptr;
  const unsigned char *altlink_build_id = nullptr;
  size_t altlink_build_id_size = 0;
  uint64_t opd_address = 0;
  uint64_t opd_size = 0;
  uint64_t debugdata_size = 0;
  uint64_t symtab_index = 0, dynsym_index = 0;
  debug_slot slots[DEBUG_SECTION_COUNT] = {};
  debug_slot zslots[DEBUG_SECTION_COUNT] = {};
  // The DWARF sections' views: one for all of them, or one each.
  held_view shared, own[DEBUG_SECTION_COUNT];

  void report(const char *message, int errnum) const {
    request->error_callback(request->data, message, errnum);
  }
  bool view(uint64_t offset, uint64_t size, held_view *out) {
    if (!elf_get_view(context, descriptor, request->image, file_size, offset, size,
                      request->error_callback, request->data, &out->view))
      return false;
    out->held = true;
    return true;
  }
  void release(held_view *v) {
    if (v->held) file_view_release(context, &v->view, request->error_callback, request->data);
    v->held = false;
  }
  void release_scan_views() {
    release(&section_headers);
    release(&names);
    release(&build_id_note);
    release(&debuglink);
    release(&debugaltlink);
    release(&debugdata);
    release(&opd);
  }
  // Closes the object's own descriptor; false when close fails.
  bool close_descriptor() {
    if (descriptor < 0) return true;
    int d = descriptor;
    descriptor = -1;
    return stackwalk_close_file(d, request->error_callback, request->data) != 0;
  }
  int fail() {
    release_scan_views();
    close_descriptor();
    return 0;
  }
  section_header header_of(uint64_t index) const {
    return decode_section_header(section_headers.bytes() + (index - 1) * section_header_size,
                                 big_endian);
  }
};

// The name at OFFSET of the section-name table equals NAME.
bool name_is(const object_reader &r, uint32_t offset, const char *name) {
  size_t length = strlen(name) + 1;
  return offset <= r.names_size && r.names_size - offset >= length &&
         memcmp(r.names.bytes() + offset, name, length) == 0;
}

// Reads the header and checks that this is a 64-bit ELF file.
__attribute__((noinline)) bool read_header(object_reader *r, int *result) {
  const elf_read_request *request = r->request;
  *result = 0;
  if (!request->image && r->file_size < header_size) {
    r->report("executable file is not ELF", 0);
    return false;
  }
  held_view header;
  if (!r->view(0, header_size, &header)) return false;
  const unsigned char *h = header.bytes();
  const char *problem = nullptr;
  if (memcmp(h, "\177ELF", 4) != 0)
    problem = "executable file is not ELF";
  else if (h[6] != 1)
    problem = "executable file is unrecognized ELF version";
  else if (h[4] != 2)
    problem = "executable file is unexpected ELF class";
  else if (h[5] != 1 && h[5] != 2)
    problem = "executable file has unknown endianness";
  if (problem) {
    r->release(&header);
    r->report(problem, 0);
    return false;
  }
  int big = r->big_endian = h[5] == 2;
  uint16_t type = static_cast<uint16_t>(elf_get_number(h + 16, 2, big));
  r->machine = static_cast<uint16_t>(elf_get_number(h + 18, 2, big));
  r->flags = static_cast<uint32_t>(elf_get_number(h + 48, 4, big));
  uint64_t section_offset = elf_get_number(h + 40, 8, big);
  r->section_count = elf_get_number(h + 60, 2, big);
  r->names_index = elf_get_number(h + 62, 2, big);
  r->release(&header);
  if (request->is_executable && type == ET_DYN) {
    *result = -1;
    return false;
  }
  // Extended numbering keeps the real values in the first section header.
  if ((r->section_count == 0 || r->names_index == 0xffff) && section_offset != 0) {
    held_view first;
    if (!r->view(section_offset, section_header_size, &first)) return false;
    section_header s = decode_section_header(first.bytes(), big);
    r->release(&first);
    if (r->section_count == 0) r->section_count = s.size;
    if (r->names_index == 0xffff) {
      r->names_index = s.link;
      if (r->names_index >= 0x10000 && r->names_index >= r->section_count)
        r->names_index -= 0x100;
    }
  }
  if (r->section_count == 0 || r->names_index == 0) return false;
  if (r->names_index >= r->section_count) {
    r->report("ELF section name index out of range", 0);
    return false;
  }
  if (section_offset > UINT64_MAX - section_header_size ||
      r->section_count - 1 >
          (UINT64_MAX - section_offset - section_header_size) / section_header_size) {
    r->report("ELF section headers out of range", 0);
    return false;
  }
  if (!r->view(section_offset + section_header_size,
               (r->section_count - 1) * section_header_size, &r->section_headers))
    return false;
  section_header names = r->header_of(r->names_index);
  r->names_size = names.size;
  return r->view(names.offset, names.size, &r->names);
}

// The build-id note: owner "KOLU" with its NUL, type 3, and a descriptor
// that fits in the section after the padded name.
void take_build_id(object_reader *r, uint64_t size) {
  if (size < 12) return;
  const unsigned char *note = r->build_id_note.bytes();
  uint64_t name_size = elf_get_number(note, 4, r->big_endian);
  uint64_t descriptor_size = elf_get_number(note + 4, 4, r->big_endian);
  uint64_t type = elf_get_number(note + 8, 4, r->big_endian);
  if (name_size != sizeof build_id_owner || type != NT_BUILD_ID) return;
  uint64_t descriptor_offset = 12 + round_up4(name_size);
  if (descriptor_offset > size || descriptor_size > size - descriptor_offset) return;
  if (memcmp(note + 12, build_id_owner, sizeof build_id_owner) != 0) return;
  r->build_id = note + descriptor_offset;
  r->build_id_size = descriptor_size;
}

// The debug link: a name, then a CRC-32 at the next multiple of 4.
void take_debuglink(object_reader *r, uint64_t size) {
  const char *name = reinterpret_cast<const char *>(r->debuglink.bytes());
  uint64_t length = strnlen(name, size);
  uint64_t crc_offset = round_up4(length + 1);
  if (crc_offset > size || size - crc_offset < 4) return;
  r->debuglink_name = name;
  r->debuglink_crc = static_cast<uint32_t>(
      elf_get_number(r->debuglink.bytes() + crc_offset, 4, r->big_endian));
}

// The supplementary link: a name ended inside the section, then the
// supplementary file's build id.  A name without its NUL is refused.
void take_altlink(object_reader *r, uint64_t size) {
  const unsigned char *bytes = r->debugaltlink.bytes();
  const void *end = memchr(bytes, 0, size);
  if (!end) return;
  size_t name_length = static_cast<const unsigned char *>(end) - bytes;
  r->altlink_name = reinterpret_cast<const char *>(bytes);
  r->altlink_build_id = bytes + name_length + 1;
  r->altlink_build_id_size = size - name_length - 1;
}

int debug_section_index(const object_reader &r, uint32_t name, bool compressed_name) {
  for (int i = 0; i < DEBUG_SECTION_COUNT; i++) {
    const char *wanted = dwarf_section_names[i];
    if (!compressed_name) {
      if (name_is(r, name, wanted)) return i;
      continue;
    }
    // ".zdebug_info" and the like: ".z" and the name without its dot.
    if (name > r.names_size || r.names_size - name < 2) continue;
    const unsigned char *text = r.names.bytes() + name;
    if (text[0] != '.' || text[1] != 'z') continue;
    if (name_is(r, name + 2, wanted + 1)) return i;
  }
  return -1;
}

// Scans the sections in order for DWARF, notes, links and symbol tables.
__attribute__((noinline)) bool scan_sections(object_reader *r) {
  const elf_read_request *request = r->request;
  bool took_build_id = false, took_debuglink = false, took_altlink = false, took_debugdata = false;
  for (uint64_t i = 1; i < r->section_count; i++) {
    section_header s = r->header_of(i);
    if (s.type == SHT_SYMTAB) r->symtab_index = i;
    if (s.type == SHT_DYNSYM) r->dynsym_index = i;
    if (s.name >= r->names_size) {
      r->report("ELF section name out of range", 0);
      return false;
    }
    int index = debug_section_index(*r, s.name, false);
    if (index >= 0) {
      r->slots[index].offset = s.offset;
      r->slots[index].size = s.size;
      r->slots[index].compressed = (s.flags & SHF_COMPRESSED) != 0;
      continue;
    }
    index = debug_section_index(*r, s.name, true);
    if (index >= 0) {
      r->zslots[index].offset = s.offset;
      r->zslots[index].size = s.size;
      continue;
    }
    if (name_is(*r, s.name, build_id_section_name) && !took_build_id &&
        (!request->is_debug_file || request->expected_build_id)) {
      took_build_id = true;
      if (!r->view(s.offset, s.size, &r->build_id_note)) return false;
      take_build_id(r, s.size);
    } else if (name_is(*r, s.name, debuglink_section_name) && !request->is_debug_file &&
               !took_debuglink) {
      took_debuglink = true;
      if (!r->view(s.offset, s.size, &r->debuglink)) return false;
      take_debuglink(r, s.size);
    } else if (name_is(*r, s.name, debugaltlink_section_name) && !request->is_supplementary &&
               !took_altlink) {
      took_altlink = true;
      if (!r->view(s.offset, s.size, &r->debugaltlink)) return false;
      take_altlink(r, s.size);
    } else if (name_is(*r, s.name, debugdata_section_name) && !request->is_supplementary &&
               !took_debugdata) {
      took_debugdata = true;
      if (!r->view(s.offset, s.size, &r->debugdata)) return false;
      r->debugdata_size = s.size;
    } else if (name_is(*r, s.name, opd_section_name) && s.type == SHT_PROGBITS &&
               r->machine == EM_PPC64 && !(r->flags & 2) && !r->opd.held) {
      if (!r->view(s.offset, s.size, &r->opd)) return false;
      r->opd_address = s.address;
      r->opd_size = s.size;
    }
  }
  // A file asked for by its build id must carry that id; a file without
  // one cannot be told from the wrong file.  Refused without a message.
  const unsigned char *expected = request->expected_build_id;
  return !expected || (r->build_id && r->build_id_size == request->expected_build_id_size &&
                       memcmp(r->build_id, expected, r->build_id_size) == 0);
}

// The symbol table (or else the dynamic one) of an object that is not a
// separate debugging file.
__attribute__((noinline)) bool read_symbols(object_reader *r) {
  const elf_read_request *request = r->request;
  uint64_t index = r->symtab_index ? r->symtab_index : r->dynsym_index;
  if (request->is_debug_file || index == 0) return true;
  section_header symbols = r->header_of(index);
  if (symbols.link == 0 || symbols.link >= r->section_count) {
    r->report("ELF symbol table strtab link out of range", 0);
    return false;
  }
  section_header strings = r->header_of(symbols.link);
  held_view symbol_view, string_view;
  if (!r->view(symbols.offset, symbols.size, &symbol_view)) return false;
  if (!r->view(strings.offset, strings.size, &string_view)) {
    r->release(&symbol_view);
    return false;
  }
  auto *table = static_cast<elf_symbol_table *>(stackwalk_alloc(
      r->context, sizeof(elf_symbol_table), request->error_callback, request->data));
  elf_opd_table opd{r->opd.bytes(), r->opd_address, r->opd_size};
  bool ok = table && elf_read_symbol_table(r->context, request->base_address, symbol_view.bytes(),
                                           symbols.size, string_view.bytes(), strings.size,
                                           r->big_endian, request->error_callback, request->data,
                                           table, r->opd.held ? &opd : nullptr);
  r->release(&symbol_view);
  if (!ok) {
    if (table)
      stackwalk_free(r->context, table, sizeof(elf_symbol_table), request->error_callback,
                     request->data);
    r->release(&string_view);
    return false;
  }
  *request->found_symbols = 1;
  elf_add_symbol_table(r->context, table);
  return true;
}

}  // namespace

namespace {

// A request to read another file for this object: the same context, base
// address and callbacks, and the object's chain of files.  The functions
// that read further files are never inlined into read_object, so that
// their requests are on the stack only while a further file is read.
elf_read_request further_request(const object_reader *r) {
  elf_read_request request = *r->request;
  request.is_executable = 0;
  request.is_debug_file = 0;
  request.is_supplementary = 0;
  request.expected_build_id = nullptr;
  request.expected_build_id_size = 0;
  request.chain = r->chain;
  return request;
}

// A build id or debug link that leads to a separate debugging file: that
// file's result becomes the object's.  The debug link is followed when the
// build id names no file (or there is none): distributions install debug
// files by build id, but a file beside the object is found only by its link.
// The debugging file is read under the path it was found by, so that its
// own links are looked up beside it, as the object's are beside the object.
// Returns -2 when neither leads to a file.
__attribute__((noinline)) int read_separate_debug_file(object_reader *r) {
  const elf_read_request *request = r->request;
  if (request->is_debug_file) return -2;
  int descriptor = -1;
  elf_opened_path opened{};
  if (r->build_id)
    descriptor = elf_open_by_build_id(r->context, r->build_id, r->build_id_size, r->chain,
                                      request->error_callback, request->data, &opened);
  if (descriptor < 0 && r->debuglink_name)
    descriptor = elf_open_debuglink(r->context, request->file_name, r->debuglink_name,
                                    r->debuglink_crc, r->chain, request->error_callback,
                                    request->data, &opened);
  if (descriptor < 0) return -2;
  r->release(&r->build_id_note);
  r->release(&r->debuglink);
  r->release(&r->debugaltlink);
  r->build_id = nullptr;
  r->debuglink_name = nullptr;
  r->altlink_name = nullptr;
  elf_read_request debug_file = further_request(r);
  debug_file.file_name = opened.path;
  debug_file.descriptor = descriptor;
  debug_file.image = nullptr;
  debug_file.image_size = 0;
  debug_file.is_debug_file = 1;
  int result = elf_read_object(&debug_file);
  stackwalk_free(r->context, opened.path, opened.size, request->error_callback, request->data);
  r->release_scan_views();
  r->close_descriptor();
  return result;
}

// The supplementary file named by the supplementary link; its failure only
// loses the references into it.  A supplementary file never has a link of
// its own taken (see scan_sections), so the chain ends with it.
__attribute__((noinline)) dwarf_object *read_supplementary_file(object_reader *r) {
  const elf_read_request *request = r->request;
  dwarf_object *supplementary = nullptr;
  int descriptor = -1;
  if (r->altlink_name)
    descriptor = elf_open_debuglink(r->context, request->file_name, r->altlink_name, 0, r->chain,
                                    request->error_callback, request->data, nullptr);
  if (descriptor >= 0) {
    int found_symbols = 0, found_dwarf = 0;
    stackwalk_pc_lookup_function lookup = nullptr;
    elf_read_request file = further_request(r);
    file.descriptor = descriptor;
    file.image = nullptr;
    file.image_size = 0;
    file.is_debug_file = 1;
    file.is_supplementary = 1;
    if (r->altlink_build_id_size) {
      file.expected_build_id = r->altlink_build_id;
      file.expected_build_id_size = r->altlink_build_id_size;
    }
    file.dwarf_out = &supplementary;
    file.found_symbols = &found_symbols;
    file.found_dwarf = &found_dwarf;
    file.lookup = &lookup;
    elf_read_object(&file);
  }
  r->release(&r->debugaltlink);
  r->altlink_name = nullptr;
  return supplementary;
}

// The embedded debugging image, an xz-compressed ELF file read from
// memory, replaces the object's own sections.  -2 when there is none or it
// does not decompress.
__attribute__((noinline)) int read_embedded_image(object_reader *r) {
  const elf_read_request *request = r->request;
  if (!r->debugdata.held) return -2;
  unsigned char *image = nullptr;
  size_t image_size = 0;
  int ok = xz_decompress(r->context, r->debugdata.bytes(), r->debugdata_size,
                         request->error_callback, request->data, &image, &image_size);
  r->release(&r->debugdata);
  if (!ok || !image) return -2;
  // Symbols already found in the object itself stay found.
  int had_symbols = *request->found_symbols;
  elf_read_request embedded = further_request(r);
  embedded.descriptor = -1;
  embedded.image = image;
  embedded.image_size = image_size;
  int result = elf_read_object(&embedded);
  if (had_symbols) *request->found_symbols = 1;
  r->close_descriptor();
  return result;
}

// Maps the DWARF sections: one view over all of them when they lie close
// together, else one view per section.
bool map_debug_sections(object_reader *r) {
  held_view *shared = &r->shared, *own = r->own;
  uint64_t lowest = UINT64_MAX, highest = 0, total = 0;
  for (const debug_slot *set : {r->slots, r->zslots}) {
    for (int i = 0; i < DEBUG_SECTION_COUNT; i++) {
      const debug_slot &slot = set[i];
      if (slot.size == 0) continue;
      if (slot.offset > r->file_size || slot.size > r->file_size - slot.offset) {
        r->report(r->request->image ? "out of range for in-memory file"
                                    : "ELF section beyond end of file", 0);
        return false;
      }
      if (slot.offset < lowest) lowest = slot.offset;
      if (slot.offset + slot.size > highest) highest = slot.offset + slot.size;
      total += slot.size;
    }
  }
  uint64_t span = highest - lowest;
  if (span < single_view_span || span < total + single_view_slack) {
    if (!r->view(lowest, span, shared)) return false;
    for (debug_slot *set : {r->slots, r->zslots})
      for (int i = 0; i < DEBUG_SECTION_COUNT; i++)
        if (set[i].size) set[i].data = shared->bytes() + (set[i].offset - lowest);
    return true;
  }
  for (int i = 0; i < DEBUG_SECTION_COUNT; i++) {
    debug_slot *slot = r->slots[i].size ? &r->slots[i] : &r->zslots[i];
    if (slot->size == 0) continue;
    if (!r->view(slot->offset, slot->size, &own[i])) return false;
    slot->data = own[i].bytes();
  }
  return true;
}

bool has_debug_sections(const object_reader &r) {
  for (int i = 0; i < DEBUG_SECTION_COUNT; i++)
    if (r.slots[i].size || r.zslots[i].size) return true;
  return false;
}

// Replaces SLOT's content by the decompressed bytes, or empties it when
// the section does not decompress; false only when memory ran out.
bool replace_with_decompressed(object_reader *r, debug_slot *slot, const debug_slot *source,
                               inflate_work_area *work_area, bool zlib_header) {
  const elf_read_request *request = r->request;
  unsigned char *out = nullptr;
  size_t out_size = 0;
  int ok = zlib_header ? zdebug_decompress(r->context, source->data, source->size, work_area,
                                           request->error_callback, request->data, &out, &out_size)
                       : chdr_decompress(r->context, source->data, source->size, work_area,
                                         request->error_callback, request->data, &out, &out_size);
  if (!ok) return false;
  slot->data = out;
  slot->size = out ? out_size : 0;
  slot->compressed = 0;
  return true;
}

// Decompresses the ".z" sections that stand in for missing plain ones, then
// the sections flagged compressed; views no longer pointed into are given
// back.  False only when memory ran out.
bool settle_compressed_sections(object_reader *r) {
  held_view *shared = &r->shared, *own = r->own;
  const elf_read_request *request = r->request;
  bool needed = false;
  for (int i = 0; i < DEBUG_SECTION_COUNT; i++)
    if ((r->slots[i].size == 0 && r->zslots[i].size != 0) || r->slots[i].compressed)
      needed = true;
  if (!needed) return true;
  auto *work_area = static_cast<inflate_work_area *>(stackwalk_alloc(
      r->context, sizeof(inflate_work_area), request->error_callback, request->data));
  if (!work_area) return false;
  bool ok = true;
  for (int i = 0; ok && i < DEBUG_SECTION_COUNT; i++) {
    if (r->slots[i].size != 0 || r->zslots[i].size == 0) continue;
    ok = replace_with_decompressed(r, &r->slots[i], &r->zslots[i], work_area, true);
    if (ok) r->release(&own[i]);
  }
  for (int i = 0; ok && i < DEBUG_SECTION_COUNT; i++) {
    if (!r->slots[i].compressed) continue;
    debug_slot source = r->slots[i];
    ok = replace_with_decompressed(r, &r->slots[i], &source, work_area, false);
    if (ok) r->release(&own[i]);
  }
  stackwalk_free(r->context, work_area, sizeof(inflate_work_area), request->error_callback,
                 request->data);
  if (!ok || !shared->view.release) return ok;
  const unsigned char *start = static_cast<const unsigned char *>(shared->view.base);
  const unsigned char *end = start + shared->view.length;
  for (int i = 0; i < DEBUG_SECTION_COUNT; i++)
    if (r->slots[i].data >= start && r->slots[i].data < end) return true;
  r->release(shared);
  return true;
}

// Hands the nine sections to the unit reader.
int add_dwarf(object_reader *r, dwarf_object *supplementary) {
  const elf_read_request *request = r->request;
  dwarf_sections sections{};
  for (int i = 0; i < DEBUG_SECTION_COUNT; i++) {
    sections.data[i] = r->slots[i].data;
    sections.size[i] = r->slots[i].data ? r->slots[i].size : 0;
  }
  stackwalk_pc_lookup_function lookup = nullptr;
  if (!dwarf_add_units(r->context, request->base_address, &sections, r->big_endian,
                       supplementary, request->error_callback, request->data, &lookup,
                       request->dwarf_out))
    return 0;
  *request->lookup = lookup;
  *request->found_dwarf = 1;
  return 1;
}

}  // namespace

int elf_get_view(stackwalk_context *context, int descriptor, const unsigned char *image,
                 uint64_t image_size, uint64_t offset, uint64_t size,
                 stackwalk_failure_callback error_callback, void *data, file_view *view) {
  if (offset > image_size || size > image_size - offset) {
    error_callback(data, image ? "out of range for in-memory file" : "ELF section beyond end of file",
                   0);
    return 0;
  }
  static const unsigned char empty[1] = {0};
  if (image || size == 0) {
    view->data = image ? image + offset : empty;
    view->base = nullptr;
    view->length = 0;
    view->release = 0;
    return 1;
  }
  return file_view_map(context, descriptor, static_cast<off_t>(offset), size, error_callback,
                       data, view);
}

namespace {

// The size of the object's file or image, and the chain of files read for
// it with its file added; false after a reported failure.
__attribute__((noinline)) bool measure_file(object_reader *r) {
  const elf_read_request *request = r->request;
  if (request->image) {
    r->file_size = request->image_size;
    r->chain = request->chain;
    return true;
  }
  struct stat status;
  if (fstat(r->descriptor, &status) < 0) {
    r->report("fstat", errno);
    return false;
  }
  r->file_size = static_cast<uint64_t>(status.st_size);
  r->link = {request->chain, static_cast<uint64_t>(status.st_dev),
             static_cast<uint64_t>(status.st_ino)};
  r->chain = &r->link;
  return true;
}

// Reads the object of R's request with R, which is fresh.  Its steps are
// functions never inlined here, so that only the step that runs has its
// locals on the stack.
int read_object(object_reader *r) {
  if (!measure_file(r)) return r->fail();
  int header_result;
  if (!read_header(r, &header_result)) {
    if (header_result == -1) return -1;
    return r->fail();
  }
  if (!scan_sections(r) || !read_symbols(r)) return r->fail();
  r->release(&r->section_headers);
  r->release(&r->names);
  r->release(&r->opd);

  int separate = read_separate_debug_file(r);
  if (separate != -2) return separate;
  r->release(&r->build_id_note);
  r->release(&r->debuglink);
  dwarf_object *supplementary = read_supplementary_file(r);
  int embedded = read_embedded_image(r);
  if (embedded != -2) return embedded;

  if (!has_debug_sections(*r)) return r->close_descriptor() ? 1 : 0;
  bool ok = map_debug_sections(r);
  if (!r->close_descriptor()) ok = false;
  if (ok) ok = settle_compressed_sections(r);
  if (!ok) {
    r->release(&r->shared);
    for (held_view &v : r->own) r->release(&v);
    return 0;
  }
  return add_dwarf(r, supplementary);
}

}  // namespace

int elf_read_object(const elf_read_request *request) {
  if (!request->is_debug_file) {
    *request->found_symbols = 0;
    *request->found_dwarf = 0;
  }
  // The reader's state is large, and reads nest (a separate debugging file,
  // a supplementary file, an embedded image): it is kept off the stack,
  // which may be a signal handler's small one.
  stackwalk_context *context = request->context;
  void *memory =
      stackwalk_alloc(context, sizeof(object_reader), request->error_callback, request->data);
  if (!memory) {
    if (request->descriptor >= 0)
      stackwalk_close_file(request->descriptor, request->error_callback, request->data);
    return 0;
  }
  auto *r = new (memory) object_reader();
  r->request = request;
  r->context = context;
  r->descriptor = request->descriptor;
  int result = read_object(r);
  stackwalk_free(context, memory, sizeof(object_reader), request->error_callback, request->data);
  return result;
}
