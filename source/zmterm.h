// The term language of the description files: state terms, named terms and map values,
// tokenized once and evaluated over VarValue operands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "util/VarValue.h"

struct ObjDevice;
struct ObjItem;
struct ObjTrap;

enum : int {
    OBJ_CONTEXT_ITEM = 2,
    OBJ_CONTEXT_TRAP = 3,
};

// What a term is evaluated for: an item or a trap of a device.
struct ObjEvalContext {
    int kind;  // OBJ_CONTEXT_ITEM or OBJ_CONTEXT_TRAP
    union {
        ObjItem* item;
        ObjTrap* trap;
        void* object;
    };
};

// Operator codes; a lower code binds tighter.
enum TermOp : int {
    TERM_OPERAND = 0,
    TERM_LPAREN = 1,
    TERM_RPAREN = 2,
    TERM_MUL = 3,
    TERM_DIV = 4,
    TERM_MOD = 5,
    TERM_ADD = 6,
    TERM_SUB = 7,
    TERM_SHL = 8,
    TERM_SHR = 9,
    TERM_LT = 10,
    TERM_LE = 11,
    TERM_GT = 12,
    TERM_GE = 13,
    TERM_EQ = 14,
    TERM_NE = 15,
    TERM_BITAND = 16,
    TERM_BITXOR = 17,
    TERM_BITOR = 18,
    TERM_AND = 19,
    TERM_CAT = 20,
    TERM_OR = 21,
};

// An operator, or an operand with its value (kind 1 for a number, kind 4 for a text).
struct TermToken {
    int op;
    VarValue value;
};

struct Term {
    std::vector<TermToken> tokens;
    int Count() const { return static_cast<int>(tokens.size()); }
};

struct TermNamed {
    std::string name;
    Term term;
};

// Tokenizes an expression into term (replacing what it held); returns the token count.
// Two operands in a row, or an operand right after ")", are traced; the term is kept and
// fails when evaluated.
int TermFromString(const char* text, Term* term);

// Expands a text operand in its context: a text that is exactly one variable keeps the
// variable's kind, any other text gives kind 4. Installed by the variable module.
using TermOperandExpander = void (*)(VarValue& out, const char* text, ObjDevice* device,
                                     const ObjEvalContext* context);
// Null restores the default, which takes the text as it is (kind 4).
void TermSetOperandExpander(TermOperandExpander expander);

// Evaluates tokens; true with the value in result, false (result void) when it fails.
bool TermEval(VarValue& result, const TermToken* tokens, int count, ObjDevice* device,
              const ObjEvalContext* context);
inline bool TermEval(VarValue& result, const Term& term, ObjDevice* device,
                     const ObjEvalContext* context)
{
    return TermEval(result, term.tokens.data(), term.Count(), device, context);
}

// The state that state terms select: index + 1 of the first term that succeeds with a true
// value, 0 when none does.
int TermStateIndex(const Term* terms, int count, ObjDevice* device, const ObjEvalContext* context);

// Readings of a value, as terms use them.
// Numeric: numbers as they are, an address in host order, a text as signed 64-bit decimal.
uint64_t VarValueNumeric(const VarValue& v);
// Truth: kind 2 only with a high word of 0, a text as unsigned 32-bit decimal; kinds 0 and 5
// give 0.
uint32_t VarValueTruth(const VarValue& v);
// Text: "%lu", "%llu", dotted address, the text, an octet string of 6 bytes as 12 hex digits,
// of 4 bytes as a big-endian number, else its bytes (at most 255); void gives "".
std::string VarValueText(const VarValue& v);
// The same into buf of size characters (cut to fit); returns the length written.
int VarValueToText(const VarValue& v, char* buf, size_t size);
// Equality of "==" across all kinds.
bool VarValueEqual(const VarValue& a, const VarValue& b);
