// Calls into modules of the library that are not part of this build yet;
// see reader-pending.h.  Each does nothing, and says what will.
#include "libprep/reader-pending.h"

#include "libprep/lex-token.h"
#include "libprep/lex.h"
#include "libprep/token-run.h"

