// Line cleaning: the trigraph map and the scanner's one-time set-up.
#include "libprep/line-clean.h"

unsigned char trigraph_translation[256];

void init_trigraph_translation() {
  static const char pairs[] = "=#([/\\)]'^<{!|>}-~";
  for (const char *p = pairs; *p; p += 2)
    trigraph_translation[static_cast<unsigned char>(p[0])] = static_cast<unsigned char>(p[1]);
}

// The scanner looks for line ends, backslashes and question marks a byte at
// a time, so it has nothing to prepare.
void _cpp_setup_line_scanner() {}
