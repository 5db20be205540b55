// The spelling table of the token kinds, read from token-kinds.def.
#include "libprep/token.h"

// By kind: the category and the operator's spelling or the kind's name.
const token_spelling token_spelling_table[TK_KIND_COUNT] = {
#define TOKEN_OPERATOR(name, spelling) {TC_OPERATOR, spelling},
#define TOKEN_KIND(name, category) {category, #name},
#include "libprep/token-kinds.def"
#undef TOKEN_KIND
#undef TOKEN_OPERATOR
};
