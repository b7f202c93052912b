// Command-line parser. Never traces: callers use the items whatever the result.
#include "util/ucmdline.h"

#include <cstdlib>
#include <cstring>

#include "util/umultistr.h"

namespace {

// Quotes of s[0..len) as counted by the grammar: inside quotes (odd count) a
// doubled quote is one literal quote and does not count.
size_t QuoteCount(const char* s, size_t len)
{
    size_t q = 0;
    for (size_t i = 0; i < len; i++) {
        if (s[i] != '"') continue;
        // Only an odd count is inside quotes. In "a""b" the first quote makes the count 1, the
        // middle pair is skipped and the last makes it 2.
        if ((q & 1) && i + 1 < len && s[i + 1] == '"') {
            i++;
            continue;
        }
        q++;
    }
    return q;
}

// Drops a leading lone quote, or both outer quotes of a twice-quoted text, and
// then collapses doubled quotes; any other quoting stays as typed.
void Unquote(char* s)
{
    size_t len = strlen(s);
    if (len == 0 || s[0] != '"') return;
    size_t q = QuoteCount(s, len);
    if (q == 1) {
        // len characters from s + 1 include the terminating NUL.
        memmove(s, s + 1, len);
    } else if (q == 2 && len >= 2 && s[len - 1] == '"') {
        // Cutting the last quote first leaves len - 1 bytes to move, NUL included. "a""b" becomes
        // a""b here, and a"b after the unescape step.
        s[len - 1] = '\0';
        memmove(s, s + 1, len - 1);
    } else {
        // For example "a"b"c" has four counted quotes and is kept unchanged.
        return;
    }
    xUtilStrUnescapeQuotes(s);
}

// Copies len characters of a text that need not end there and adds the NUL. The caller frees the
// result.
char* CopyN(const char* s, size_t len)
{
    char* copy = static_cast<char*>(malloc(len + 1));
    memcpy(copy, s, len);
    copy[len] = '\0';
    return copy;
}

// One-element multi-string (the element may be the empty text).
char* SingleValue(const char* s, size_t len)
{
    char* value = static_cast<char*>(malloc(len + 2));
    memcpy(value, s, len);
    value[len] = '\0';
    // The second NUL ends the multi-string, which is why two extra bytes are allocated.
    value[len + 1] = '\0';
    return value;
}

void DestroyItem(void* data)
{
    UTIL_CMDLINE_ITEM* item = static_cast<UTIL_CMDLINE_ITEM*>(data);
    free(item->name);
    free(item->values);
    free(item);
}

int CompareItem(const void* data, const void* key, uint32_t)
{
    const UTIL_CMDLINE_ITEM* item = static_cast<const UTIL_CMDLINE_ITEM*>(data);
    // Plain values have no name and must not match a search for a switch. Zero means a match, so 1
    // is returned.
    if (!item->name || !key) return 1;
    return _stricmp(item->name, static_cast<const char*>(key));
}

void DestroyOption(void* data)
{
    UTIL_CMDLINE_OPTION* option = static_cast<UTIL_CMDLINE_OPTION*>(data);
    free(option->name);
    free(option);
}

// mode: number of characters to compare.
int CompareOption(const void* data, const void* key, uint32_t mode)
{
    const UTIL_CMDLINE_OPTION* option = static_cast<const UTIL_CMDLINE_OPTION*>(data);
    return _strnicmp(option->name, static_cast<const char*>(key), mode);
}

bool CountFits(const UTIL_CMDLINE_OPTION* option, unsigned count)
{
    if (option->minValues == 0 && option->maxValues == 0) return true;
    // The wider signed type holds every unsigned count and lets it be compared with the signed
    // limits without a sign change.
    const long long n = count;
    if (n < option->minValues) return false;
    // A maximum of 0 means no upper limit: with 1 and 0, one or more values fit.
    return option->maxValues == 0 || n <= option->maxValues;
}

// Makes the item of the token tok[0..len) and appends it; clears *ok on misuse.
void AddToken(UTIL_CMDLINE* parser, const char* tok, size_t len, bool* ok)
{
    UTIL_CMDLINE_ITEM* item = static_cast<UTIL_CMDLINE_ITEM*>(calloc(1, sizeof(UTIL_CMDLINE_ITEM)));
    bool ambiguous = false;
    if (len > 0 && (tok[0] == '-' || tok[0] == '/')) {
        size_t colon = 0;
        // The search stops at the first quote, so a colon in quoted text does not split the token.
        // Index 0 is the switch character, which lets colon == 0 mean that none was found.
        for (size_t i = 1; i < len && tok[i] != '"'; i++) {
            if (tok[i] == ':') {
                colon = i;
                break;
            }
        }
        // For -out:a the colon is at 4 and the name is the 3 characters "out"; without a colon the
        // name runs to the end of the token.
        item->name = CopyN(tok + 1, (colon ? colon : len) - 1);
        const UTIL_CMDLINE_OPTION* option = xUtilCmdLineFindOption(parser, item->name, false, &ambiguous);
        if (option) {
            // An abbreviated switch is stored under its declared name, so xUtilCmdLineGetOption
            // finds it by that name.
            free(item->name);
            item->name = CopyN(option->name, strlen(option->name));
        }
        // Values exist only after a colon; without one, values stays null from calloc.
        if (colon) {
            item->values = xUtilCmdLineSplitValues(tok + colon + 1, len - colon - 1);
            // Misuse only clears the result. The item is still added below with what was typed.
            if (option && (option->kind != UTIL_CMDLINE_SWITCH_VALUES ||
                           !CountFits(option, xUtilMultiStrCount(item->values))))
                *ok = false;
        } else if (option && option->kind != UTIL_CMDLINE_SWITCH) {
            *ok = false;
        }
    } else if (memchr(tok, '"', len)) {
        // A plain token with quotes is literal text and is not compared with the keywords.
        item->values = SingleValue(tok, len);
        Unquote(item->values);
        // Unquote may have shortened the text, so the final NUL of the multi-string is set again
        // right behind the new end.
        item->values[strlen(item->values) + 1] = '\0';
    } else {
        item->values = SingleValue(tok, len);
        const UTIL_CMDLINE_OPTION* option = xUtilCmdLineFindOption(parser, item->values, true, &ambiguous);
        if (option) {
            free(item->values);
            item->values = SingleValue(option->name, strlen(option->name));
        }
    }
    if (ambiguous) *ok = false;
    // The list owns the item from here on and frees it through DestroyItem.
    xUtilListAppend(parser->items, item);
}

}  // namespace

UTIL_CMDLINE* xUtilCmdLineCreate()
{
    // calloc leaves options null; that list is made by the first xUtilCmdLineAddOption.
    UTIL_CMDLINE* parser = static_cast<UTIL_CMDLINE*>(calloc(1, sizeof(UTIL_CMDLINE)));
    parser->items = xUtilListSetDestroyFn(xUtilListCreate(), DestroyItem);
    xUtilListSetCompareFn(parser->items, CompareItem);
    return parser;
}

UTIL_CMDLINE* xUtilCmdLineCreateFrom(const char* text)
{
    UTIL_CMDLINE* parser = xUtilCmdLineCreate();
    xUtilCmdLineParse(parser, text);
    return parser;
}

// Declares a switch or keyword. This must happen before xUtilCmdLineParse, because names are
// completed and value counts checked while each token is added; existing items are not looked at
// again.
void xUtilCmdLineAddOption(UTIL_CMDLINE* parser, const char* name, int32_t kind, int32_t minValues,
                           int32_t maxValues)
{
    if (!parser || !name) return;
    if (parser->options) {
        xUtilListRemove(parser->options, name, static_cast<uint32_t>(strlen(name)));
    } else {
        parser->options = xUtilListSetDestroyFn(xUtilListCreate(), DestroyOption);
        xUtilListSetCompareFn(parser->options, CompareOption);
    }
    UTIL_CMDLINE_OPTION* option = static_cast<UTIL_CMDLINE_OPTION*>(malloc(sizeof(UTIL_CMDLINE_OPTION)));
    option->name = CopyN(name, strlen(name));
    option->kind = kind;
    option->minValues = minValues;
    option->maxValues = maxValues;
    xUtilListAppend(parser->options, option);
}

bool xUtilCmdLineParse(UTIL_CMDLINE* parser, const char* text)
{
    if (!parser) return false;
    if (!text || !*text) return true;
    bool ok = true;
    size_t p = 0;
    // Each round takes one token. A further parse call appends its items to those already there.
    for (;;) {
        while (text[p] == ' ') p++;
        const size_t start = p;
        size_t q = 0;
        while (text[p]) {
            // A space ends the token only outside quotes: -f:"a b" c gives the tokens -f:"a b" and
            // c. An unclosed quote runs to the end of the text.
            if (text[p] == ' ' && !(q & 1)) break;
            if (text[p] == '"') {
                if ((q & 1) && text[p + 1] == '"') {
                    // Both quotes of a doubled pair are passed without counting, by the same rule
                    // as in QuoteCount; Unquote relies on the two agreeing.
                    p += 2;
                    continue;
                }
                q++;
            }
            p++;
        }
        AddToken(parser, text + start, p - start, &ok);
        if (text[p] == ' ') p++;
        if (!text[p]) break;
    }
    return ok;
}

// Finds the n-th item of that name, counted from 0 and ignoring case. For -x -y -x, name "x" with
// n 1 gives the last one. The item still belongs to the parser.
UTIL_CMDLINE_ITEM* xUtilCmdLineGetOption(const UTIL_CMDLINE* parser, const char* name, unsigned n)
{
    if (!parser || !name) return nullptr;
    for (UTIL_LIST_NODE* node = parser->items->head; node; node = node->next) {
        if (CompareItem(node->data, name, 0) != 0) continue;
        if (n == 0) return static_cast<UTIL_CMDLINE_ITEM*>(node->data);
        n--;
    }
    return nullptr;
}

UTIL_CMDLINE_ITEM* xUtilCmdLineGetItem(const UTIL_CMDLINE* parser, unsigned index)
{
    return parser ? static_cast<UTIL_CMDLINE_ITEM*>(xUtilListGetAt(parser->items, index)) : nullptr;
}

void xUtilCmdLineDestroy(UTIL_CMDLINE* parser)
{
    if (!parser) return;
    xUtilListDestroy(parser->items);
    xUtilListDestroy(parser->options);
    free(parser);
}

UTIL_CMDLINE_OPTION* xUtilCmdLineFindOption(const UTIL_CMDLINE* parser, const char* name, bool keyword,
                                            bool* ambiguous)
{
    if (ambiguous) *ambiguous = false;
    if (!parser || !name || !parser->options) return nullptr;
    const size_t len = strlen(name);
    UTIL_CMDLINE_OPTION* first = nullptr;
    unsigned matches = 0;
    for (UTIL_LIST_NODE* node = parser->options->head; node; node = node->next) {
        UTIL_CMDLINE_OPTION* option = static_cast<UTIL_CMDLINE_OPTION*>(node->data);
        // Keywords and switches are searched apart, so the same name may be declared as both.
        const bool wanted = keyword ? option->kind == UTIL_CMDLINE_KEYWORD
                                    : (option->kind == UTIL_CMDLINE_SWITCH ||
                                       option->kind == UTIL_CMDLINE_SWITCH_VALUES);
        if (!wanted) continue;
        // A full match wins at once, even when longer names begin the same way. With "in" and
        // "input" declared, "in" is not ambiguous, "inp" finds "input", and "i" is ambiguous.
        if (_stricmp(option->name, name) == 0) return option;
        if (_strnicmp(option->name, name, len) == 0) {
            if (!first) first = option;
            matches++;
        }
    }
    if (matches == 1) return first;
    if (matches > 1 && ambiguous) *ambiguous = true;
    return nullptr;
}

char* xUtilCmdLineSplitValues(const char* text, size_t length)
{
    // n elements of the text take at most length + 1 bytes, plus the final NUL
    char* out = static_cast<char*>(malloc(length + 2));
    size_t w = 0;
    size_t i = 0;
    for (;;) {
        const size_t start = i;
        size_t q = 0;
        while (i < length) {
            // Commas inside quotes belong to the value.
            if (text[i] == ',' && !(q & 1)) break;
            if (text[i] == '"') {
                if ((q & 1) && i + 1 < length && text[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                q++;
            }
            i++;
        }
        memcpy(out + w, text + start, i - start);
        out[w + (i - start)] = '\0';
        Unquote(out + w);
        const size_t elementLen = strlen(out + w);
        // An empty element would read as the end of the multi-string, so w stays and the next one
        // overwrites it: a,,"b,c" gives the two values a and b,c.
        if (elementLen) w += elementLen + 1;
        if (i >= length) break;
        i++;
    }
    // Ends the multi-string; without any element the result is this single NUL.
    out[w] = '\0';
    return out;
}

int xUtilStrUnescapeQuotes(char* text)
{
    // Starts as inside quotes because Unquote has already taken off the opening quote.
    return xUtilStrUnescapeQuotesEx(text, true);
}

int xUtilStrUnescapeQuotesEx(char* text, bool inside)
{
    if (!text) return 0;
    int removed = 0;
    for (char* p = text; *p; p++) {
        if (*p != '"') continue;
        if (inside && p[1] == '"') {
            // Moves the rest, NUL included, over the first quote of the pair. p then stands on the
            // one that is kept, and the loop steps past it, so it is not counted again.
            memmove(p, p + 1, strlen(p + 1) + 1);
            removed++;
        } else {
            // A single quote switches the state. Started outside, the text "" is an opening and a
            // closing quote and remains as it is.
            inside = !inside;
        }
    }
    return removed;
}
