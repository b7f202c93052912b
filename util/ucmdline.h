// Command-line parser: switches ("-" or "/", name up to ":", values after ":" as a
// comma list) and plain words, with optional registered options.
#pragma once
#include "util/ulist.h"

enum {
    UTIL_CMDLINE_KEYWORD = 1,       // a plain word
    UTIL_CMDLINE_SWITCH = 2,        // switch without values
    UTIL_CMDLINE_SWITCH_VALUES = 3  // switch with ":" and values
};

struct UTIL_CMDLINE_ITEM {
    char* name;    // switches only: registered name when matched, else as typed
    char* values;  // multi-string: value list of a switch with ":", the word itself
                   // (one element) of a plain word; null for a switch without ":"
};

struct UTIL_CMDLINE_OPTION {
    char* name;
    int32_t kind;
    int32_t minValues;  // both 0: no check
    int32_t maxValues;  // 0: no upper bound
};

struct UTIL_CMDLINE {
    UTIL_LIST* items;    // UTIL_CMDLINE_ITEM in command-line order
    UTIL_LIST* options;  // UTIL_CMDLINE_OPTION, null until the first registration
};

UTIL_CMDLINE* xUtilCmdLineCreate();
// A parser that has parsed text, without registered options.
UTIL_CMDLINE* xUtilCmdLineCreateFrom(const char* text);
// Replaces the first option whose name begins with the new name.
void xUtilCmdLineAddOption(UTIL_CMDLINE* parser, const char* name, int32_t kind, int32_t minValues,
                           int32_t maxValues);
// Appends the items of text. false when a registered option was misused or a name
// was ambiguous; the items are kept either way.
bool xUtilCmdLineParse(UTIL_CMDLINE* parser, const char* text);
// The n-th (from 0) item whose name equals name ignoring case; null when none.
UTIL_CMDLINE_ITEM* xUtilCmdLineGetOption(const UTIL_CMDLINE* parser, const char* name, unsigned n);
UTIL_CMDLINE_ITEM* xUtilCmdLineGetItem(const UTIL_CMDLINE* parser, unsigned index);
void xUtilCmdLineDestroy(UTIL_CMDLINE* parser);
// Registered keyword (keyword true) or switch by full name or unique beginning;
// null when none, and *ambiguous set when several names begin with name.
UTIL_CMDLINE_OPTION* xUtilCmdLineFindOption(const UTIL_CMDLINE* parser, const char* name, bool keyword,
                                            bool* ambiguous);
// Heap multi-string of the comma-separated values of text[0..length).
char* xUtilCmdLineSplitValues(const char* text, size_t length);

// Collapses doubled quotes in place; returns the number of removed characters.
// The walk starts inside quotes, or in the given state.
int xUtilStrUnescapeQuotes(char* text);
int xUtilStrUnescapeQuotesEx(char* text, bool inside);
