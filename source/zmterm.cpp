// Term language: tokenizer and recursive evaluator with the value readings and the
// equality rules of "==".
#include "source/zmterm.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include "util/utrace.h"

// Turns an expression text into a flat token list and evaluates that list directly, without
// building a tree. Tokenizing is tolerant: misplaced operands are traced but kept, and evaluation
// fails when it reaches a range that holds them. The evaluator splits a token range at its loosest
// operator, evaluates the pieces one level deeper and combines their values through the readings
// and equality rules, which other code can call too. The operand expander is the one shared
// setting; it must be installed before evaluation if text operands are to be resolved as
// variables.
UTIL_TRACE_MODULE("zmterm.cpp", "Skyra")

namespace {

struct OpText {
    const char* text;
    int op;
};

// Longest first, so "<<" and "<=" win over "<".
const OpText kOperators[] = {
    {"cat", TERM_CAT}, {"<<", TERM_SHL}, {">>", TERM_SHR}, {"<=", TERM_LE},     {">=", TERM_GE},
    {"==", TERM_EQ},   {"!=", TERM_NE},  {"&&", TERM_AND}, {"||", TERM_OR},     {"(", TERM_LPAREN},
    {")", TERM_RPAREN}, {"*", TERM_MUL}, {"/", TERM_DIV},  {"%", TERM_MOD},     {"+", TERM_ADD},
    {"-", TERM_SUB},   {"<", TERM_LT},   {">", TERM_GT},   {"&", TERM_BITAND}, {"^", TERM_BITXOR},
    {"|", TERM_BITOR},
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Operator starting at p: its code and length, 0 when none starts there.
int MatchOperator(const char* p, size_t* len)
{
    // Case-sensitive, and no blank is needed around an operator: "a<=b" gives a, "<=" and b.
    for (const OpText& o : kOperators) {
        size_t n = std::strlen(o.text);
        if (std::strncmp(p, o.text, n) == 0) {
            *len = n;
            return o.op;
        }
    }
    // 0 can mean "none" because TERM_OPERAND, the code with that value, has no entry in the table.
    return 0;
}

// Whole text as a number in C notation (decimal, 0x hexadecimal, leading 0 octal), read as
// 32 bits with the overflow clamped like strtoul.
bool WholeNumber(const std::string& s, uint32_t* value)
{
    // A sign is not accepted, so a quoted "-5" stays a text.
    if (s.empty() || s[0] < '0' || s[0] > '9')
        return false;
    size_t i = 0;
    unsigned base = 10;
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
        // "0x" alone has no digits and stays a text.
        if (i == s.size())
            return false;
    } else if (s[0] == '0') {
        // "010" gives 8, while "08" fails the digit check below and stays a text.
        base = 8;
    }
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        if (d >= base)
            return false;
        // Growth stops once v is past 32 bits, so v * base + d cannot overflow 64 bits. The loop
        // still runs on, because a later bad character must turn the whole operand into a text.
        if (v <= 0xFFFFFFFFull)
            v = v * base + d;
    }
    *value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    return true;
}

// Null selects ExpandDefault. It is read at evaluation, so a change also affects terms tokenized
// earlier.
TermOperandExpander g_expander = nullptr;

void ExpandDefault(VarValue& out, const char* text)
{
    out.SetText(text);
}

}  // namespace

int TermFromString(const char* text, Term* term)
{
    if (!term)
        return 0;
    // Cleared before text is checked, so a null text leaves an empty term and not the old one.
    term->tokens.clear();
    if (!text)
        return 0;
    const char* p = text;
    int prev = -1;  // op of the previous token, -1 at the start
    while (*p) {
        if (IsBlank(*p)) {
            ++p;
            continue;
        }
        size_t len = 0;
        // Operators are tried first. The unquoted branch below therefore starts on a character
        // that is neither blank nor operator, consumes at least one, and the outer loop cannot
        // stall.
        int op = MatchOperator(p, &len);
        if (op) {
            TermToken t;
            t.op = op;
            term->tokens.push_back(std::move(t));
            p += len;
            prev = op;
            continue;
        }
        std::string operand;
        if (*p == '"') {
            // The quotes are dropped and there is no escape for a quote inside. Without a closing
            // quote the rest of the text is the operand; two quotes side by side give an empty
            // text.
            const char* end = std::strchr(p + 1, '"');
            size_t n = end ? static_cast<size_t>(end - p - 1) : std::strlen(p + 1);
            operand.assign(p + 1, n);
            p += 1 + n + (end ? 1 : 0);
        } else if (p[0] == '$' && p[1] == '(') {
            // Taken whole up to the first ")", so a variable's parentheses do not become tokens.
            // They stay in the operand for the expander.
            const char* end = std::strchr(p, ')');
            size_t n = end ? static_cast<size_t>(end - p + 1) : std::strlen(p);
            operand.assign(p, n);
            p += n;
        } else {
            const char* start = p;
            // len is scratch here; the next pass of the outer loop matches the operator again.
            while (*p && !IsBlank(*p) && !MatchOperator(p, &len))
                ++p;
            operand.assign(start, static_cast<size_t>(p - start));
        }
        if (prev == TERM_OPERAND)
            XTRACE("TermFromString", "Two operands one after the other: %s", text);
        else if (prev == TERM_RPAREN)
            XTRACE("TermFromString", "Operand follows a parens close: %s", text);
        TermToken t;
        t.op = TERM_OPERAND;
        uint32_t n;
        // Quoted operands go through this as well, so "12" in quotes becomes the number 12.
        if (WholeNumber(operand, &n))
            t.value.SetNumber(n);
        else
            t.value.SetText(operand.c_str(), operand.size());
        term->tokens.push_back(std::move(t));
        prev = TERM_OPERAND;
    }
    return term->Count();
}

void TermSetOperandExpander(TermOperandExpander expander)
{
    g_expander = expander;
}

// ---- readings -------------------------------------------------------------------------

static const char* SkipBlanks(const char* s)
{
    while (IsBlank(*s))
        ++s;
    return s;
}

// Decimal text with optional sign, digits up to the first other character, into 64 bits
// (signed, clamped like strtoll), taken as unsigned.
static uint64_t TextSigned64(const char* s)
{
    s = SkipBlanks(s);
    bool neg = false;
    if (*s == '+' || *s == '-')
        neg = *s++ == '-';
    uint64_t v = 0;
    bool over = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        uint64_t d = static_cast<uint64_t>(*s - '0');
        // This is v * 10 + d > 0x7FFFFFFFFFFFFFFF, rearranged so that the test itself cannot
        // overflow. over stays set, so later digits cannot bring the result back into range.
        if (v > (0x7FFFFFFFFFFFFFFFull - d) / 10)
            over = true;
        else
            v = v * 10 + d;
    }
    if (over)
        return neg ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
    // "-1" becomes 0xFFFFFFFFFFFFFFFF, and since Apply compares unsigned, a text "-1" is not less
    // than 1.
    return neg ? static_cast<uint64_t>(0) - v : v;
}

// Decimal text as unsigned 32 bits, clamped like strtoul (a minus sign negates).
static uint32_t TextUnsigned32(const char* s)
{
    s = SkipBlanks(s);
    bool neg = false;
    if (*s == '+' || *s == '-')
        neg = *s++ == '-';
    uint64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v <= 0xFFFFFFFFull)
            v = v * 10 + static_cast<uint64_t>(*s - '0');
    }
    // Overflow wins over the sign: "-4294967296" also gives 0xFFFFFFFF, while "-1" reaches the
    // same value by negation below.
    if (v > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    uint32_t r = static_cast<uint32_t>(v);
    return neg ? 0u - r : r;
}

uint64_t VarValueNumeric(const VarValue& v)
{
    switch (v.type) {
    case VAR_UINT32:
    case VAR_UINT64: return v.Number64();
    case VAR_IPADDR: return v.IpHostOrder();
    case VAR_STRING: return v.u.str ? TextSigned64(v.u.str) : 0;
    default: return 0;
    }
}

uint32_t VarValueTruth(const VarValue& v)
{
    switch (v.type) {
    case VAR_UINT32: return v.u.num;
    // 4294967301 has high word 1 and low word 5; it reads as 0 and so counts as false, not as 5.
    case VAR_UINT64: return v.u.num64.high ? 0 : v.u.num64.low;
    case VAR_IPADDR: return v.IpHostOrder();
    case VAR_STRING: return v.u.str ? TextUnsigned32(v.u.str) : 0;
    default: return 0;
    }
}

std::string VarValueText(const VarValue& v)
{
    char buf[64];
    switch (v.type) {
    case VAR_UINT32:
        std::snprintf(buf, sizeof(buf), "%lu", static_cast<unsigned long>(v.u.num));
        return buf;
    case VAR_UINT64:
        std::snprintf(buf, sizeof(buf), "%llu", static_cast<unsigned long long>(v.Number64()));
        return buf;
    case VAR_IPADDR:
        std::snprintf(buf, sizeof(buf), "%u.%u.%u.%u", v.u.ip[0], v.u.ip[1], v.u.ip[2], v.u.ip[3]);
        return buf;
    case VAR_STRING: return v.u.str ? v.u.str : "";
    case VAR_OCTETS: {
        const VarOctets* o = v.u.octets;
        if (!o || !o->bytes)
            return "";
        // Lower case without separators, so a text compared with it must be written like
        // 001122aabbcc.
        if (o->length == 6) {
            std::snprintf(buf, sizeof(buf), "%02x%02x%02x%02x%02x%02x", o->bytes[0], o->bytes[1],
                          o->bytes[2], o->bytes[3], o->bytes[4], o->bytes[5]);
            return buf;
        }
        if (o->length == 4) {
            // The bytes 0, 0, 1, 0 read as "256".
            uint32_t n = (static_cast<uint32_t>(o->bytes[0]) << 24) |
                         (static_cast<uint32_t>(o->bytes[1]) << 16) |
                         (static_cast<uint32_t>(o->bytes[2]) << 8) | o->bytes[3];
            std::snprintf(buf, sizeof(buf), "%u", n);
            return buf;
        }
        // bytes as characters, up to the first NUL and at most 255
        size_t n = 0;
        while (n < o->length && n < 255 && o->bytes[n])
            ++n;
        return std::string(reinterpret_cast<const char*>(o->bytes), n);
    }
    default: return "";
    }
}

int VarValueToText(const VarValue& v, char* buf, size_t size)
{
    if (!buf || !size)
        return 0;
    std::string s = VarValueText(v);
    // One place is kept for the terminator: with size 4, "12345" becomes "123" and 3 is returned.
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

static bool IsEmptyText(const VarValue& v)
{
    // A missing text counts as empty, like "".
    return v.type == VAR_STRING && (!v.u.str || !*v.u.str);
}

static bool IsEmptyOctets(const VarValue& v)
{
    // A missing octet object counts as empty too.
    return v.type == VAR_OCTETS && (!v.u.octets || v.u.octets->length == 0);
}

// Text against any kind: equal text forms, with octet strings compared by their text
// reading (never equal to the empty text when they hold bytes).
static bool TextEquals(const VarValue& text, const VarValue& other)
{
    const char* t = text.u.str ? text.u.str : "";
    switch (other.type) {
    case VAR_VOID: return !*t;
    case VAR_UINT32:
    case VAR_UINT64:
    case VAR_IPADDR:
    // Compared character by character with the canonical form: the number 10 equals the text "10"
    // but not "010".
    case VAR_STRING: return VarValueText(other) == t;
    case VAR_OCTETS:
        // An octet string that starts with a NUL byte also reads as "", so emptiness is decided by
        // its length and not by the text reading.
        if (!*t)
            return IsEmptyOctets(other);
        return VarValueText(other) == t;
    default: return false;
    }
}

// Decided pair by pair of kinds, and each pair gives the same answer in both orders, so a new pair
// has to be added under both kinds. Pairs without a rule are unequal whatever they hold, such as a
// 64-bit number and an address, or an octet string and a number.
bool VarValueEqual(const VarValue& a, const VarValue& b)
{
    switch (a.type) {
    case VAR_VOID: return b.type == VAR_VOID || IsEmptyText(b) || IsEmptyOctets(b);
    case VAR_UINT32:
        switch (b.type) {
        case VAR_UINT32:
        case VAR_UINT64: return b.Number64() == a.u.num;
        case VAR_IPADDR: return b.IpHostOrder() == a.u.num;
        case VAR_STRING: return TextEquals(b, a);
        default: return false;
        }
    case VAR_UINT64:
        switch (b.type) {
        case VAR_UINT32:
        case VAR_UINT64: return b.Number64() == a.Number64();
        case VAR_STRING: return TextEquals(b, a);
        default: return false;
        }
    case VAR_IPADDR:
        switch (b.type) {
        case VAR_UINT32: return b.u.num == a.IpHostOrder();
        case VAR_IPADDR: return std::memcmp(a.u.ip, b.u.ip, 4) == 0;
        case VAR_STRING: return TextEquals(b, a);
        default: return false;
        }
    case VAR_STRING: return TextEquals(a, b);
    case VAR_OCTETS:
        switch (b.type) {
        case VAR_VOID: return IsEmptyOctets(a);
        case VAR_STRING: return TextEquals(b, a);
        case VAR_OCTETS: {
            uint32_t la = a.u.octets ? a.u.octets->length : 0;
            uint32_t lb = b.u.octets ? b.u.octets->length : 0;
            // The length test comes first, so the bytes are not touched when both strings are
            // empty and the octet objects may be missing.
            return la == lb && (!la || std::memcmp(a.u.octets->bytes, b.u.octets->bytes, la) == 0);
        }
        default: return false;
        }
    default: return false;
    }
}

// ---- evaluation -----------------------------------------------------------------------

namespace {

// Nesting bound of the evaluator, so a damaged term cannot exhaust the stack. Only real
// nesting counts: parentheses and the step to a tighter operator.
constexpr int kMaxDepth = 256;

// State of one TermEval call, shared by reference down the recursion. tokens is the whole list;
// the ranges within it are passed separately as lo (inclusive) and hi (exclusive).
struct EvalEnv {
    const TermToken* tokens;
    ObjDevice* device;
    const ObjEvalContext* context;
    int depth;
};

bool EvalRange(VarValue& out, EvalEnv& env, int lo, int hi);

// Index of the operator that splits the range: the highest code at depth 0, leftmost
// among equals; -1 when there is none.
int SplitPoint(const TermToken* t, int lo, int hi)
{
    int depth = 0, best = -1, bestOp = 0;
    for (int i = lo; i < hi; ++i) {
        int op = t[i].op;
        if (op == TERM_LPAREN) {
            ++depth;
        } else if (op == TERM_RPAREN) {
            --depth;
        } else if (op != TERM_OPERAND && depth == 0 && op > bestOp) {
            // A strict comparison keeps the leftmost of equal codes. "+" and "-" have different
            // codes, so "10 - 2 + 3" splits at "-" (7 against 6) and gives 10 - 5 = 5.
            best = i;
            bestOp = op;
        }
    }
    return best;
}

// Positions of op at depth 0 from first (itself one) up to hi.
std::vector<int> ChainPoints(const TermToken* t, int first, int hi, int op)
{
    std::vector<int> points;
    int depth = 0;
    // Depth may start at 0 because first itself lies outside parentheses relative to the range.
    for (int i = first; i < hi; ++i) {
        if (t[i].op == TERM_LPAREN)
            ++depth;
        else if (t[i].op == TERM_RPAREN)
            --depth;
        else if (depth == 0 && t[i].op == op)
            points.push_back(i);
    }
    return points;
}

void SetResult64(VarValue& out, uint64_t n)
{
    // Results that fit 32 bits return to kind 1. 5 - 6 wraps to 0xFFFFFFFFFFFFFFFF, stays 64 bits
    // wide and so has the truth reading 0.
    if (n >> 32)
        out.SetNumber64(n);
    else
        out.SetNumber(static_cast<uint32_t>(n));
}

bool EvalOperand(VarValue& out, EvalEnv& env, const TermToken& t)
{
    // Numbers skip the expander; their value was fixed when the term was tokenized.
    if (t.value.type == VAR_UINT32) {
        out.SetNumber(t.value.u.num);
        return true;
    }
    const char* text = t.value.Text() ? t.value.Text() : "";
    if (g_expander)
        g_expander(out, text, env.device, env.context);
    else
        ExpandDefault(out, text);
    // A text operand does not fail the term: whatever the expander left in out is the operand's
    // value.
    return true;
}

// One level deeper, failing beyond the bound.
bool EvalNested(VarValue& out, EvalEnv& env, int lo, int hi)
{
    if (env.depth >= kMaxDepth) {
        out.Clear();
        return false;
    }
    // Taken back on both outcomes, so sibling operands start from the same depth.
    ++env.depth;
    bool ok = EvalRange(out, env, lo, hi);
    --env.depth;
    return ok;
}

// left op right for every operator but "&&" and "||".
bool Apply(VarValue& out, int op, const VarValue& left, const VarValue& right)
{
    // out must not be left or right, as it is cleared before they are read.
    out.Clear();
    uint64_t a = VarValueNumeric(left), b = VarValueNumeric(right);
    switch (op) {
    case TERM_MUL: SetResult64(out, a * b); return true;
    case TERM_DIV:
    case TERM_MOD:
        // Void values and octet strings read as 0, so they fail like a written 0 and no integer
        // division by zero is carried out.
        if (right.type == VAR_VOID || right.type == VAR_OCTETS || b == 0)
            return false;
        SetResult64(out, op == TERM_DIV ? a / b : a % b);
        return true;
    case TERM_ADD: SetResult64(out, a + b); return true;
    case TERM_SUB: SetResult64(out, a - b); return true;
    case TERM_SHL:
    case TERM_SHR: {
        // The low byte of the count is used: 256 shifts by 0, and 64 to 255 give 0, since C++
        // leaves 64-bit shifts that wide undefined.
        uint32_t count = VarValueTruth(right) & 0xFF;
        uint64_t r = count >= 64 ? 0 : (op == TERM_SHL ? a << count : a >> count);
        SetResult64(out, r);
        return true;
    }
    case TERM_LT: out.SetNumber(a < b); return true;
    case TERM_LE: out.SetNumber(a <= b); return true;
    case TERM_GT: out.SetNumber(a > b); return true;
    case TERM_GE: out.SetNumber(a >= b); return true;
    case TERM_EQ: out.SetNumber(VarValueEqual(left, right) ? 1 : 0); return true;
    case TERM_NE: out.SetNumber(VarValueEqual(left, right) ? 0 : 1); return true;
    case TERM_BITAND: SetResult64(out, a & b); return true;
    case TERM_BITXOR: SetResult64(out, a ^ b); return true;
    case TERM_BITOR: SetResult64(out, a | b); return true;
    case TERM_CAT: {
        std::string text = VarValueText(left) + VarValueText(right);
        return out.SetText(text.c_str(), text.size());
    }
    default: return false;
    }
}

// The operators of one code group from the right, a op (b op c), and are worked off in
// a loop: the operands between them hold only tighter operators, one level deeper.
bool EvalRange(VarValue& out, EvalEnv& env, int lo, int hi)
{
    out.Clear();
    // A missing operand ends here: "-5" has nothing to the left of its "-", so the term fails.
    if (lo >= hi)
        return false;
    const TermToken* t = env.tokens;
    int split = SplitPoint(t, lo, hi);
    if (split < 0) {
        // Without an operator at depth 0 the range must be one parenthesised group or one operand.
        // "()" gets through here and fails one level down as an empty range; two operands side by
        // side fit neither test.
        if (t[lo].op == TERM_LPAREN && t[hi - 1].op == TERM_RPAREN && hi - lo >= 2)
            return EvalNested(out, env, lo + 1, hi - 1);
        if (hi - lo == 1 && t[lo].op == TERM_OPERAND)
            return EvalOperand(out, env, t[lo]);
        return false;
    }
    int op = t[split].op;
    std::vector<int> points = ChainPoints(t, split, hi, op);
    // With hi as the last point, each point ends one operand and the loops need no extra step for
    // the final one.
    points.push_back(hi);
    if (op == TERM_AND || op == TERM_OR) {
        // left to right; the first operand that decides ends the chain
        int from = lo;
        for (size_t i = 0; i < points.size(); ++i) {
            VarValue v;
            // A failing operand fails the chain, but operands after the deciding one are not
            // evaluated: "0 && 1 / 0" gives 0.
            if (!EvalNested(v, env, from, points[i]))
                return false;
            uint32_t truth = VarValueTruth(v);
            if (i + 1 == points.size() || (op == TERM_AND && truth == 0) || (op == TERM_OR && truth != 0)) {
                // The last operand hands on its own truth reading, so "1 && 5" gives 5, while "3
                // || 7" stops early with 1.
                out.SetNumber(i + 1 < points.size() ? (op == TERM_OR ? 1 : 0) : truth);
                return true;
            }
            from = points[i] + 1;
        }
        return false;
    }
    // These operators have no short cut: the operands are all evaluated, left to right, before the
    // first is combined.
    std::vector<VarValue> operands(points.size());
    int from = lo;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!EvalNested(operands[i], env, from, points[i]))
            return false;
        from = points[i] + 1;
    }
    // Combined from the right: "100 / 10 / 5" computes 10 / 5 = 2 first and then 100 / 2 = 50.
    // Doing this in a loop keeps a long chain on one nesting level, so its length does not count
    // towards kMaxDepth.
    VarValue acc = std::move(operands.back());
    for (size_t i = operands.size() - 1; i-- > 0;) {
        // A fresh result is needed because Apply clears its output before reading acc.
        VarValue r;
        if (!Apply(r, op, operands[i], acc))
            return false;
        acc = std::move(r);
    }
    out = std::move(acc);
    return true;
}

}  // namespace

bool TermEval(VarValue& result, const TermToken* tokens, int count, ObjDevice* device,
              const ObjEvalContext* context)
{
    // Cleared up front so that the early exit leaves a void result as well.
    result.Clear();
    if (!tokens || count <= 0)
        return false;
    EvalEnv env{tokens, device, context, 0};
    return EvalRange(result, env, 0, count);
}

int TermStateIndex(const Term* terms, int count, ObjDevice* device, const ObjEvalContext* context)
{
    for (int i = 0; terms && i < count; ++i) {
        VarValue v;
        // A term that fails is passed over like a false one and does not end the search. With
        // readings 0, failure and 4 the result is 3.
        if (TermEval(v, terms[i], device, context) && VarValueTruth(v) != 0)
            return i + 1;
    }
    return 0;
}
