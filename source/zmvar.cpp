// Variables and text expansion: variable forms, resolution order, built-in names, the
// decoders of table indexes and the argument lists of actions.
#include "source/zmvar.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "source/zmsnmp.h"
#include "util/utrace.h"

// Expands texts that contain "$" variables into values and supplies the values those variables
// stand for. VarExpandText scans a text, and each form it finds goes first to the caller's
// resolver (OID values of a term, or the argument list of an action) and then to VarResolveName,
// which tries the built-in names, the named terms of the item or trap and the device options. A
// format in the form is applied by the installed formatter, and a text it reports as successful is
// expanded again. Index variables decode the OID bytes that follow the fixed part of a table OID.
// A shared depth counter bounds the recursion, and the formatter and the temperature window test
// must be installed before use, or formats are ignored and tempWindow gives 0.
UTIL_TRACE_MODULE("zmvar.cpp", "Skyra")

namespace {

// Depth of the running expansions whose caller passes no counter of its own, and of the named
// terms being evaluated. Each increment needs its decrement on every way out, or later expansions
// would stop resolving variables.
int g_nesting = 0;
VarFormatter g_formatter = nullptr;
bool (*g_tempWindow)(const ObjDevice*, VarValue*) = nullptr;

// Keeps the low 32 bits of a pointer so that it fits the 0x%08x of the traces. On a 64-bit build
// the result identifies an object in the trace but can't be turned back into a pointer.
unsigned Address32(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Null and the empty text give false, so callers need no separate check for a missing number.
bool AllDigits(const char* s)
{
    if (!s || !*s)
        return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9')
            return false;
    }
    return true;
}

// Number N of a name made of digits only; false otherwise or beyond 32 bits.
bool NameNumber(const char* name, uint32_t* n)
{
    // Ten digits are enough for 4294967295 and can't overflow strtoull. 9999999999 passes here and
    // is refused by the range check below; a number padded with zeros to eleven digits is refused
    // here whatever its value.
    if (!AllDigits(name) || std::strlen(name) > 10)
        return false;
    unsigned long long v = std::strtoull(name, nullptr, 10);
    if (v > 0xFFFFFFFFull)
        return false;
    *n = static_cast<uint32_t>(v);
    return true;
}

// Cuts s to at most max characters without splitting a double-byte character.
void CutAtCharBoundary(std::string& s, size_t max)
{
    // The walk starts at the front because a trail byte can't be told from a single-byte character
    // when looking backwards. With max 4 and three single bytes followed by a double-byte
    // character, the step from 3 would end at 5, so the text is cut to 3. A lead byte at the very
    // end counts as a single character.
    size_t i = 0;
    while (i < s.size()) {
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + step > max)
            break;
        i += step;
    }
    s.resize(i);
}

ObjEvalContext ItemContext(ObjItem* item)
{
    ObjEvalContext c;
    c.kind = OBJ_CONTEXT_ITEM;
    c.item = item;
    return c;
}

// The item pointer is used only when the kind says item; a null or trap context gives null, which
// callers take as "no item".
ObjItem* ContextItem(const ObjEvalContext* context)
{
    return context && context->kind == OBJ_CONTEXT_ITEM ? context->item : nullptr;
}

ObjTrap* ContextTrap(const ObjEvalContext* context)
{
    return context && context->kind == OBJ_CONTEXT_TRAP ? context->trap : nullptr;
}

// ---- index decoders -----------------------------------------------------------------------

// Reads a raw index; every read stops at the bytes present.
class IndexCursor {
public:
    // The bytes are not copied, so the buffer must outlive the cursor and stay unchanged while it
    // reads.
    IndexCursor(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {}

    // One sub-identifier of one or two bytes.
    bool SubId(uint32_t* value)
    {
        // The low 7 bits of the first byte count 128 each: 0x81 0x05 gives 1 * 128 + 5 = 133,
        // while 0x05 alone gives 5.
        uint8_t first, second;
        if (!Next(&first, &second))
            return false;
        *value = first < 128 ? first : (static_cast<uint32_t>(first) - 128) * 128 + second;
        return true;
    }
    // One sub-identifier as a byte: a two-byte one gives its second byte + 128.
    bool Byte(uint8_t* value, bool checkHigh)
    {
        uint8_t first, second;
        if (!Next(&first, &second))
            return false;
        // Adding 128 to the second byte is exact only after a first byte of 0x81, the prefix of
        // the values 128 to 255. With checkHigh any other prefix is traced, but the byte is still
        // delivered and reading goes on.
        if (first >= 128 && checkHigh && first != 0x81)
            XTRACE("IndexDecode", "Unexpected higher byte: 0x%01x", first);
        *value = first < 128 ? first : static_cast<uint8_t>(second + 128);
        return true;
    }
    // A length and that many characters, as far as they are present.
    std::string String()
    {
        std::string s;
        uint32_t length = 0;
        if (!SubId(&length))
            return s;
        // The length counts characters, not bytes, since one character may take two bytes. 03 61
        // 62 63 gives "abc"; a length larger than the data, as in 05 61 62, gives the shorter "ab"
        // and no error.
        for (uint32_t i = 0; i < length && m_at < m_length; ++i) {
            uint32_t c;
            if (!SubId(&c))
                break;
            s += static_cast<char>(c & 0xFF);
        }
        return s;
    }
private:
    // The bytes of one sub-identifier: first, and second when first is 128 or more.
    bool Next(uint8_t* first, uint8_t* second)
    {
        if (m_at >= m_length)
            return false;
        *first = m_bytes[m_at];
        *second = 0;
        if (*first < 128) {
            ++m_at;
            return true;
        }
        // A first byte that lacks its second moves the position to the end, so this read and the
        // following ones fail instead of taking the torn byte again.
        if (m_at + 1 >= m_length) {
            m_at = m_length;
            return false;
        }
        *second = m_bytes[m_at + 1];
        m_at += 2;
        return true;
    }

    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_at = 0;
};

void SetString(VarValue& out, const std::string& s)
{
    out.SetText(s.c_str(), s.size());
}

// A final digit in a name is the position, counted from 0, of the part taken from a composite
// index. The PRE forms read the requested GetNext OID instead of the stored one.
enum Builtin {
    B_VOID, B_HOST, B_ADDRESS, B_PASSWORD, B_NAME, B_VENDOR, B_ERROR, B_DETAILS, B_INSTANCE,
    B_SINSTANCE, B_CLONEINSTANCE, B_GETNEXT, B_RAWINDEX, B_STRINDEX, B_PRESTRINDEX, B_ADDRINDEX,
    B_INTINT0, B_INTINT1, B_INTSTR0, B_INTSTR1, B_INTBIN0, B_INTBIN1, B_STRSTR1, B_PRESTRSTR1,
    B_STRSTRSTR2, B_PRESTRSTRSTR2, B_SIIS0, B_SIIS1, B_SIIS2, B_SIIS3, B_TEMPWINDOW, B_TRAPPORT,
    B_XCOUNTER, B_SNMPV3,
};

struct BuiltinName {
    const char* name;
    const char* letter;
    Builtin id;
};

// The first match wins and the comparison ignores case, so a new name or letter must differ from
// the others by more than its case. The "0" of void is reached because the number resolvers here
// accept only numbers from 1.
const BuiltinName kBuiltins[] = {
    {"void", "0", B_VOID},
    {"host", "h", B_HOST},
    {"address", "a", B_ADDRESS},
    {"password", "p", B_PASSWORD},
    {"name", "n", B_NAME},
    {"vendor", "v", B_VENDOR},
    {"error", "e", B_ERROR},
    {"details", "d", B_DETAILS},
    {"instance", "i", B_INSTANCE},
    {"sInstance", "s", B_SINSTANCE},
    {"cloneinstance", "c", B_CLONEINSTANCE},
    {"getnext", nullptr, B_GETNEXT},
    {"rawIndex", nullptr, B_RAWINDEX},
    {"strIndex", nullptr, B_STRINDEX},
    {"PreStrIndex", nullptr, B_PRESTRINDEX},
    {"addrIndex", nullptr, B_ADDRINDEX},
    {"intIntIndex0", nullptr, B_INTINT0},
    {"intIntIndex1", nullptr, B_INTINT1},
    {"intStrIndex0", nullptr, B_INTSTR0},
    {"intStrIndex1", nullptr, B_INTSTR1},
    {"intBinIndex0", nullptr, B_INTBIN0},
    {"intBinIndex1", nullptr, B_INTBIN1},
    {"strStrIndex1", nullptr, B_STRSTR1},
    {"PreStrStrIndex1", nullptr, B_PRESTRSTR1},
    {"strStrStrIndex2", nullptr, B_STRSTRSTR2},
    {"PreStrStrStrIndex2", nullptr, B_PRESTRSTRSTR2},
    {"strIntIntStrIndex0", nullptr, B_SIIS0},
    {"strIntIntStrIndex1", nullptr, B_SIIS1},
    {"strIntIntStrIndex2", nullptr, B_SIIS2},
    {"strIntIntStrIndex3", nullptr, B_SIIS3},
    {"tempWindow", nullptr, B_TEMPWINDOW},
    {"trapport", nullptr, B_TRAPPORT},
    {"xcounter", "x", B_XCOUNTER},
    {"SNMPv3", nullptr, B_SNMPV3},
};

bool FindBuiltin(const char* name, Builtin* id)
{
    for (const BuiltinName& b : kBuiltins) {
        if (lstrcmpiA(name, b.name) == 0 || (b.letter && lstrcmpiA(name, b.letter) == 0)) {
            *id = b.id;
            return true;
        }
    }
    return false;
}

// The item's argument: the text after ":" in its child name.
void Instance(VarValue& out, ObjItem* item, bool asText)
{
    // An item without ":" counts as instance 1. The argument may itself hold variables, which are
    // expanded in the parent's context: "Port:$i" below a top item "Card:2" asks the parent for
    // its instance and yields the number 2. This can climb the whole parent chain.
    size_t colon = item->name.find(':');
    if (colon == std::string::npos) {
        out.SetNumber(1);
        return;
    }
    std::string arg = item->name.substr(colon + 1);
    if (item->parent) {
        ObjEvalContext parent = ItemContext(item->parent);
        VarExpandTermOperand(out, arg.c_str(), item->device, &parent);
        uint32_t n;
        // Only a text of decimal digits other than zero becomes a number here; "0" stays a text,
        // and a value that already is a number is kept even when asText is set.
        if (!asText && out.Text() && NameNumber(out.Text(), &n) && n != 0)
            out.SetNumber(n);
        return;
    }
    if (asText) {
        out.SetText(arg.c_str());
        return;
    }
    // Base 0 accepts prefixes, so "0x10" gives 16 and "010" gives 8, unlike the decimal reading
    // below a parent. "abc" converts to 0 without starting with "0" and is kept as text; "12ab"
    // gives 12, and an empty argument gives 0.
    unsigned long n = std::strtoul(arg.c_str(), nullptr, 0);
    if (n == 0 && !arg.empty() && arg[0] != '0')
        out.SetText(arg.c_str());
    else
        out.SetNumber(static_cast<uint32_t>(n));
}

// Bytes after the fixed part of an OID, at most VAR_INDEX_MAX.
void IndexBytes(VarValue& out, const ObjOid& oid, int fixedLength)
{
    // A length of 12 with a fixed part of 9 gives the last 3 bytes. An OID shorter than its fixed
    // part must be clamped to 0 bytes, because a negative count would turn into a huge unsigned
    // length.
    int n = oid.length - fixedLength;
    if (n < 0)
        n = 0;
    if (n > static_cast<int>(VAR_INDEX_MAX))
        n = static_cast<int>(VAR_INDEX_MAX);
    out.SetOctets(oid.ber + fixedLength, static_cast<uint32_t>(n));
}

void TrapRawIndex(VarValue& out, ObjTrap* trap)
{
    out.Clear();
    // The first OID with a fixed part supplies the index and later ones are not looked at. Without
    // such an OID the value stays void.
    for (const ObjOid& oid : trap->oids) {
        if (oid.fixedLength > 0) {
            IndexBytes(out, oid, oid.fixedLength);
            return;
        }
    }
    XTRACE("TrapRawIndex", "(0x%08x) %s Missing GetNext OID!", Address32(trap), trap->name.c_str());
}

// Raw index of the context as octets; false when it is not available.
bool RawIndexOctets(VarValue& raw, const ObjEvalContext* context, bool requested)
{
    // The requested flag matters for items only; a trap has one set of OIDs to read from.
    if (ObjItem* item = ContextItem(context))
        VarItemRawIndex(raw, item, requested);
    else if (ObjTrap* trap = ContextTrap(context))
        TrapRawIndex(raw, trap);
    else
        raw.Clear();
    return raw.Octets() != nullptr;
}

// The result is true even when the index is absent or too short, which ends the name lookup: no
// named term or option of the same name is tried. In the cases that find too few bytes for a
// number, out keeps what the caller put there, void when called through VarResolveName.
bool DecodeIndex(VarValue& out, Builtin id, const ObjEvalContext* context)
{
    bool requested = id == B_PRESTRINDEX || id == B_PRESTRSTR1 || id == B_PRESTRSTRSTR2;
    VarValue raw;
    if (!RawIndexOctets(raw, context, requested)) {
        // Without octets the two plain string forms give an empty text. The others pass on what
        // the lookup left, which is void or, for an item whose ancestors have no fixed OID, the
        // empty text.
        if (id == B_STRINDEX || id == B_PRESTRINDEX)
            out.SetText("");
        else
            out = raw;
        return true;
    }
    IndexCursor cur(raw.Octets()->bytes, raw.Octets()->length);
    uint32_t n = 0;
    switch (id) {
    case B_RAWINDEX: out = raw; break;
    case B_STRINDEX:
    case B_PRESTRINDEX: SetString(out, cur.String()); break;
    case B_ADDRINDEX: {
        std::string bytes;
        uint8_t b;
        while (cur.Byte(&b, false))
            bytes += static_cast<char>(b);
        // Seven bytes are taken as a leading length or type byte plus six address bytes, so 06 00
        // 1A 2B 3C 4D 5E leaves the six bytes from 00 on. Any other size is kept whole.
        if (bytes.size() == 7)
            bytes.erase(0, 1);
        out.SetOctets(bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
    }
    case B_INTINT0:
    case B_INTSTR0:
    case B_INTBIN0:
        if (cur.SubId(&n))
            out.SetNumber(n);
        break;
    case B_INTINT1:
        // The second read overwrites the first number, and a missing second one leaves out
        // untouched rather than giving the first.
        if (cur.SubId(&n) && cur.SubId(&n))
            out.SetNumber(n);
        break;
    case B_INTSTR1:
        if (cur.SubId(&n))
            SetString(out, cur.String());
        break;
    case B_INTBIN1: {
        uint32_t count = 0;
        // The second number is the count of the bytes that follow: 05 03 0A 0B 0C gives the octets
        // 0A 0B 0C. A count beyond the data gives just the bytes present.
        if (!cur.SubId(&n) || !cur.SubId(&count))
            break;
        std::string bytes;
        uint8_t b;
        for (uint32_t i = 0; i < count && cur.Byte(&b, true); ++i)
            bytes += static_cast<char>(b);
        out.SetOctets(bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
    }
    case B_STRSTR1:
    case B_PRESTRSTR1:
        // The first string is read only to move the cursor past it; its length prefix is the sole
        // mark of where the second one starts.
        cur.String();
        SetString(out, cur.String());
        break;
    case B_STRSTRSTR2:
    case B_PRESTRSTRSTR2:
        cur.String();
        cur.String();
        SetString(out, cur.String());
        break;
    case B_SIIS0:
        SetString(out, cur.String());
        break;
    case B_SIIS1:
    case B_SIIS2:
        cur.String();
        // For the index 01 61 07 09 01 62 ("a", 7, 9, "b") form 1 stops after the first number and
        // gives 7, while form 2 reads once more and gives 9.
        if (cur.SubId(&n) && (id == B_SIIS1 || cur.SubId(&n)))
            out.SetNumber(n);
        break;
    case B_SIIS3:
        cur.String();
        if (cur.SubId(&n) && cur.SubId(&n))
            SetString(out, cur.String());
        break;
    default: break;
    }
    return true;
}

// False means that the name has no meaning for this context or device, and VarResolveName then
// goes on to named terms and options. The names of the first switch work without a device; the
// second switch needs one.
bool ResolveBuiltin(VarValue& out, Builtin id, ObjDevice* device, const ObjEvalContext* context)
{
    ObjItem* item = ContextItem(context);
    char buffer[UTIL_IPADDRESS_TEXT_SIZE];
    switch (id) {
    case B_TRAPPORT:
    {
        int port = xSnmpGetTrapPort();
        out.SetNumber(static_cast<uint32_t>(port ? port : SNMP_DEFAULT_TRAP_PORT));
        return true;
    }
    case B_RAWINDEX:
    case B_ADDRINDEX:
        // These two forms also work for a trap; the other decoders below demand an item.
        if (!item && !ContextTrap(context))
            return false;
        return DecodeIndex(out, id, context);
    case B_INSTANCE:
    case B_SINSTANCE:
        if (!item)
            return false;
        Instance(out, item, id == B_SINSTANCE);
        return true;
    case B_CLONEINSTANCE:
        if (!item)
            return false;
        // The stored instance counts from 0 and the variable from 1, so instance 0 gives 1.
        out.SetNumber(static_cast<uint32_t>(item->instance + 1));
        return true;
    case B_XCOUNTER:
        if (!item)
            return false;
        out.SetNumber(static_cast<uint32_t>(item->visibleRows));
        return true;
    case B_GETNEXT:
        if (!item)
            return false;
        out.SetText("");
        for (const ObjOid& oid : item->oids) {
            if (oid.fixedLength > 0) {
                char text[VAR_INDEX_MAX + 1];
                // The text begins one byte after the fixed part, leaving out the first index byte,
                // which holds the length in a string index. An index of a single byte therefore
                // gives the empty text. Only the first OID with a fixed part is considered.
                if (oid.length > oid.fixedLength + 1) {
                    xSnmpOidGetStrIndex(&oid, oid.fixedLength + 1, text, sizeof(text));
                    out.SetText(text);
                }
                break;
            }
        }
        return true;
    case B_STRINDEX: case B_PRESTRINDEX: case B_INTINT0: case B_INTINT1: case B_INTSTR0:
    case B_INTSTR1: case B_INTBIN0: case B_INTBIN1: case B_STRSTR1: case B_PRESTRSTR1:
    case B_STRSTRSTR2: case B_PRESTRSTRSTR2: case B_SIIS0: case B_SIIS1: case B_SIIS2:
    case B_SIIS3:
        if (!item)
            return false;
        return DecodeIndex(out, id, context);
    default: break;
    }
    if (!device)
        return false;
    switch (id) {
    case B_VOID: out.Clear(); return true;
    case B_HOST: out.SetText(xObjGetDeviceHost(device, buffer)); return true;
    case B_ADDRESS:
        out.SetText(device->address.ToString(buffer, 0, false) ? buffer : "");
        return true;
    case B_PASSWORD: out.SetText(device->password); return true;
    case B_NAME: out.SetText(device->displayName.c_str()); return true;
    case B_VENDOR: out.SetText(device->vendor.c_str()); return true;
    case B_ERROR:
        // A device without an error status still gives 1 as long as it has not answered, so 0
        // means both no error and an answer.
        out.SetNumber(device->errorStatus != 0 ? static_cast<uint32_t>(device->errorStatus)
                                               : (device->answered ? 0u : 1u));
        return true;
    case B_DETAILS: out.SetNumber(device->detailsMask); return true;
    case B_TEMPWINDOW:
        // The test writes its own result into out when it returns true; a missing or failing test
        // gives 0.
        if (!g_tempWindow || !g_tempWindow(device, &out))
            out.SetNumber(0u);
        return true;
    case B_SNMPV3:
        out.SetNumber(device->logins.FindByUsage(LOGIN_USAGE_SNMPV3, 1) ? 1u : 0u);
        return true;
    default: return false;
    }
}

const std::vector<TermNamed>* NamedTerms(const ObjEvalContext* context)
{
    if (ObjItem* item = ContextItem(context))
        return item->states ? &item->states->namedTerms : nullptr;
    if (ObjTrap* trap = ContextTrap(context))
        return &trap->namedTerms;
    return nullptr;
}

bool ValueListResolver(VarValue& out, const char* name, void* context)
{
    const VarList* values = static_cast<const VarList*>(context);
    uint32_t n;
    // "$1" is the first value. For 0 or a number past the end the result is false, so the name is
    // still looked up by VarResolveName.
    if (!values || !NameNumber(name, &n) || n < 1 || n > values->size())
        return false;
    out = (*values)[n - 1];
    return true;
}

// The settings of one VarExpandText call, passed on unchanged to nested expansions. It holds
// borrowed pointers only and lives no longer than that call.
struct Expansion {
    int* nesting;
    ObjDevice* device;
    const ObjEvalContext* context;
    VarResolver resolver;
    void* resolverContext;
};

// Value of one variable; void when unresolved.
void Variable(VarValue& out, const Expansion& x, const char* name, const char* format)
{
    out.Clear();
    // VarExpandText has already counted itself here, so VAR_NESTING_MAX nested texts still resolve
    // and the next one gets void values. This ends a format whose result contains its own
    // variable.
    if (*x.nesting > VAR_NESTING_MAX)
        return;
    // The resolver comes first, so a name it knows hides a built-in name, a named term and an
    // option.
    if (!(x.resolver && x.resolver(out, name, x.resolverContext)))
        VarResolveName(out, name, x.device, x.context);
    if (!format || !g_formatter)
        return;
    if (g_formatter(x.device, format, out, x.context) && out.Text()) {
        // The source text belongs to out, so the expansion needs a separate target; writing into
        // out directly would change the text while it is being read.
        VarValue again;
        VarExpandText(again, out.Text(), x.nesting, x.device, x.context, x.resolver,
                      x.resolverContext);
        out = std::move(again);
    }
}

// Length of the variable form at text ("$" included), with its name and format; 0 for none.
size_t VariableForm(const char* text, std::string* name, std::string* format, bool* hasFormat)
{
    const unsigned char c = static_cast<unsigned char>(text[1]);
    *hasFormat = false;
    // Without parentheses a name is a single letter: "$ip" is the variable "i" followed by the
    // plain text "p". Digits are taken as far as they go, so "$12" is variable 12.
    if (std::isalpha(c)) {
        name->assign(1, static_cast<char>(c));
        return 2;
    }
    if (std::isdigit(c)) {
        size_t n = 1;
        while (std::isdigit(static_cast<unsigned char>(text[n])))
            ++n;
        name->assign(text + 1, n - 1);
        return n;
    }
    if (c != '(')
        return 0;
    // The first ")" closes the form, so neither name nor format can contain one. "$(rawIndex map
    // x)" gives the name "rawIndex", the format "map x" and the length 17.
    const char* close = std::strchr(text + 2, ')');
    if (!close)
        return 0;
    const char* start = text + 2;
    const char* blank = static_cast<const char*>(std::memchr(start, ' ', static_cast<size_t>(close - start)));
    const char* nameEnd = blank ? blank : close;
    size_t nameLen = static_cast<size_t>(nameEnd - start);
    // An empty or overlong name makes this no form at all. The caller then drops only the "$" and
    // keeps the rest as plain text, so "$()" becomes "()".
    if (nameLen == 0 || nameLen > VAR_NAME_MAX)
        return 0;
    name->assign(start, nameLen);
    if (blank) {
        size_t formatLen = static_cast<size_t>(close - blank - 1);
        if (formatLen > VAR_FORMAT_MAX)
            return 0;
        format->assign(blank + 1, formatLen);
        *hasFormat = true;
    }
    return static_cast<size_t>(close - text) + 1;
}

}  // namespace

bool VarExpandText(VarValue& out, const char* text, int* nesting, ObjDevice* device,
                   const ObjEvalContext* context, VarResolver resolver, void* resolverContext)
{
    // A caller with its own counter gets a separate depth limit for this text; null joins the
    // shared one.
    Expansion x{nesting ? nesting : &g_nesting, device, context, resolver, resolverContext};
    if (!text)
        text = "";
    ++*x.nesting;  // above VAR_NESTING_MAX no variable is resolved
    std::string result;
    size_t length = std::strlen(text);
    for (size_t i = 0; i < length;) {
        if (text[i] != '$') {
            result += text[i++];
            continue;
        }
        if (text[i + 1] == '$') {
            result += '$';
            i += 2;
            continue;
        }
        std::string name, format;
        bool hasFormat;
        size_t n = VariableForm(text + i, &name, &format, &hasFormat);
        if (n == 0) {
            ++i;  // a "$" of no form is dropped
            continue;
        }
        VarValue v;
        Variable(v, x, name.c_str(), hasFormat ? format.c_str() : nullptr);
        // A text that is nothing but one variable keeps the kind of its value: "$1" can yield a
        // number or octets, while "$1 ms" always yields a text. This exit must also give back the
        // nesting level, and it skips the length limit below.
        if (i == 0 && n == length) {
            out = std::move(v);
            --*x.nesting;
            return true;
        }
        result += VarValueText(v);
        i += n;
    }
    --*x.nesting;
    if (result.size() > VAR_TEXT_MAX) {
        XTRACE("VarExpandText", "Expanded text cut from %u characters: %.64s",
               static_cast<unsigned>(result.size()), text);
        CutAtCharBoundary(result, VAR_TEXT_MAX);
    }
    out.SetText(result.c_str(), result.size());
    return true;
}

bool VarResolveName(VarValue& out, const char* name, ObjDevice* device,
                    const ObjEvalContext* context)
{
    out.Clear();
    Builtin id;
    // A built-in that fails here, such as an item name in a trap context, does not end the search,
    // so a named term or option of that name can still answer.
    if (FindBuiltin(name, &id) && ResolveBuiltin(out, id, device, context))
        return true;
    if (const std::vector<TermNamed>* terms = NamedTerms(context)) {
        for (const TermNamed& t : *terms) {
            if (t.name != name)
                continue;
            // Terms can refer to other terms by name, so their depth is counted too; a term that
            // leads back to itself fails at the limit instead of exhausting the stack.
            if (g_nesting >= VAR_NESTING_MAX)
                return false;
            ++g_nesting;
            bool ok = TermEval(out, t.term, device, context);
            --g_nesting;
            // The first term with the name decides, also when its evaluation fails; the options
            // are not tried after it.
            return ok;
        }
    }
    if (ObjOption* o = ObjDeviceOption(device, name)) {
        // An option not yet read from the device stands in with its default value, so the result
        // alone does not tell the two apart.
        out.SetNumber(static_cast<uint32_t>(o->read ? o->value : o->defaultValue));
        return true;
    }
    return false;
}

bool TermEvalCallback(VarValue& out, const char* name, void* context)
{
    // The context must be the ObjEvalContext of the expansion, since the void pointer is cast
    // without any check.
    const ObjEvalContext* c = static_cast<const ObjEvalContext*>(context);
    if (!c || !name)
        return false;
    uint32_t n;
    if (c->kind == OBJ_CONTEXT_ITEM) {
        ObjItem* item = c->item;
        if (!item || !NameNumber(name, &n) || n < 1 || n > item->oids.size())
            return false;
        // An OID that exists but has no value yet gives void and true, which keeps the number from
        // being looked up elsewhere.
        const VarValue* v = item->oids[n - 1].value;
        out = v ? *v : VarValue();
        return true;
    }
    if (c->kind == OBJ_CONTEXT_TRAP) {
        ObjTrap* trap = c->trap;
        if (!trap)
            return false;
        // "$(*2)" asks for the index text of the trap's second OID instead of its value. The
        // parentheses are needed because "*" is neither a letter nor a digit.
        bool star = name[0] == '*';
        if (!NameNumber(star ? name + 1 : name, &n) || n < 1 || n > trap->oids.size())
            return false;
        const ObjOid& oid = trap->oids[n - 1];
        if (!star) {
            out = oid.value ? *oid.value : VarValue();
            return true;
        }
        int position = oid.savedLength;
        // The text starts at the saved length, so with 12 bytes and a saved length of 10 it covers
        // the last two. Without a saved length, or with nothing after it, the name is unresolved.
        if (position <= 0 || position >= oid.length)
            return false;
        char text[OBJ_OID_TEXT_MAX];
        xSnmpOidGetStrIndex(&oid, position, text, sizeof(text));
        out.SetText(text);
        return true;
    }
    XTRACE("TermEvalCallback", "Unknown object type!");
    return false;
}

void VarExpandTermOperand(VarValue& out, const char* text, ObjDevice* device,
                          const ObjEvalContext* context)
{
    if (!text || !*text) {
        out.SetText("");
        return;
    }
    // The cast only fits the untyped resolver argument; TermEvalCallback reads the context and
    // does not change it.
    VarExpandText(out, text, nullptr, device, context, TermEvalCallback,
                  const_cast<ObjEvalContext*>(context));
}

void VarExpandActionText(VarValue& out, const char* text, ObjDevice* device,
                         const ObjEvalContext* context, const VarList* values)
{
    VarExpandText(out, text, nullptr, device, context, ValueListResolver,
                  const_cast<VarList*>(values));
}

int VarExpandPlugin(char* text, size_t size, ObjDevice* device, const ObjEvalContext* context,
                    const VarList* values)
{
    if (!text || size == 0)
        return 0;
    // The buffer is both source and target, so the whole result is built in v before the first
    // character of text is overwritten.
    VarValue v;
    VarExpandActionText(v, text, device, context, values);
    return VarRenderText(v, text, size);
}

int VarRenderText(const VarValue& v, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    std::string text = VarValueText(v);
    // One byte is reserved for the terminator, which the returned length does not count. The
    // length can be less than size - 1 after a cut, when a double-byte character would not have
    // fitted; a size of 1 gives the empty text.
    if (text.size() > size - 1) {
        XTRACE("VarRenderText", "Text cut from %u to %u characters",
               static_cast<unsigned>(text.size()), static_cast<unsigned>(size - 1));
        CutAtCharBoundary(text, size - 1);
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
}

void VarActionArguments(const ObjEvalContext* context, VarList& out, const char* text,
                        ObjDevice* device)
{
    out.clear();
    if (!text || !*text)
        return;
    std::string s(text);
    size_t start = 0;
    int depth = 0;
    // The loop runs one step past the last character so that the end of the text closes the last
    // element; "a:" therefore gives "a" and an empty text. A ":" inside parentheses does not
    // split: "1:$(host map a:b):x" has three elements.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size()) {
            if (s[i] == '(')
                ++depth;
            else if (s[i] == ')' && depth > 0)
                --depth;
            if (s[i] != ':' || depth > 0)
                continue;
        }
        std::string element = s.substr(start, i - start);
        start = i + 1;
        VarValue v;
        // Only an element that starts with a variable is expanded. One that starts with "$$" or
        // has its "$" further on is stored as written, with both signs kept.
        if (element.size() >= 1 && element[0] == '$' && (element.size() < 2 || element[1] != '$')) {
            VarExpandTermOperand(v, element.c_str(), device, context);
        } else {
            char* end = nullptr;
            // The whole element must be a number, so "0x1F" becomes 31 while "12ab" and "-1" stay
            // texts. On Windows strtoul returns 4294967295 for numbers too large, so that value is
            // kept as text as well, and no digits are lost.
            unsigned long n = std::strtoul(element.c_str(), &end, 0);
            if (!element.empty() && *end == 0 && std::isdigit(static_cast<unsigned char>(element[0])) &&
                n != 4294967295ul)
                v.SetNumber(static_cast<uint32_t>(n));
            else
                v.SetText(element.c_str());
        }
        out.push_back(std::move(v));
    }
}

void VarItemRawIndex(VarValue& out, ObjItem* item, bool requested)
{
    out.Clear();
    if (!item)
        return;
    // An item with the clone flag in its first state flags carries the table OID itself, so the
    // search starts there; other items start at their parent.
    bool table = item->states && !item->states->flags.empty() &&
                 (item->states->flags[0] & OBJ_FLAG_CLONE);
    ObjItem* p = table ? item : item->parent;
    if (!p) {
        XTRACE("VarItemRawIndex", "(0x%08x) %s:%d Missing parent item!", Address32(item),
               item->name.c_str(), item->instance);
        return;
    }
    ObjItem* top = p;
    for (; p; p = p->parent) {
        top = p;
        for (size_t i = 0; i < p->oids.size(); ++i) {
            const ObjOid& oid = p->oids[i];
            if (oid.fixedLength <= 0)
                continue;
            // getNext runs parallel to oids, so the same position is used in both. The fixed
            // length comes from the stored OID either way, and an entry missing from getNext falls
            // back to the stored OID.
            if (requested && i < p->getNext.size())
                IndexBytes(out, p->getNext[i].oid, oid.fixedLength);
            else
                IndexBytes(out, oid, oid.fixedLength);
            return;
        }
    }
    XTRACE("VarItemRawIndex", "(0x%08x) %s:%d Missing parent item!", Address32(top),
           top->name.c_str(), top->instance);
    XTRACE("VarItemRawIndex", "(0x%08x) %s:%d Missing get next requested OID!", Address32(item),
           item->name.c_str(), item->instance);
    // The empty text is no octet string, so RawIndexOctets reports the index as unavailable, just
    // as for the void value left when the parent is missing.
    out.SetText("");
}

int VarNestingLevel()
{
    // Zero outside any expansion. Expansions that run on a counter of their caller are not
    // included.
    return g_nesting;
}

void VarSetFormatter(VarFormatter formatter)
{
    // The pointer is global and replaces the earlier one; null switches formatting off, and
    // variables then keep their unformatted values.
    g_formatter = formatter;
}

void VarSetTempWindowTest(bool (*test)(const ObjDevice*, VarValue*))
{
    g_tempWindow = test;
}
