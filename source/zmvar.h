// Variables and text expansion: "$" with a letter, a number or "(name format)" in item texts,
// menu texts, queries, commands, OIDs and term operands; the built-in names with the
// decoders of table indexes; the argument list of an action.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/zmobjdev.h"

constexpr int VAR_NESTING_MAX = 10;    // nested expansions and named-term evaluations
constexpr size_t VAR_TEXT_MAX = 511;   // characters of an expanded text
constexpr size_t VAR_NAME_MAX = 63;
constexpr size_t VAR_FORMAT_MAX = 255;
constexpr size_t VAR_INDEX_MAX = 255;  // bytes of a raw index

using VarList = std::vector<VarValue>;

// Resolves a name first; true when it did (value in out).
using VarResolver = bool (*)(VarValue& out, const char* name, void* context);

// Expands text into out: a text that is exactly one variable keeps the variable's kind,
// anything else gives a text of at most VAR_TEXT_MAX characters (a longer one is cut at a
// character boundary and traced). nesting null uses the process-wide counter. True.
bool VarExpandText(VarValue& out, const char* text, int* nesting, ObjDevice* device,
                   const ObjEvalContext* context, VarResolver resolver, void* resolverContext);
// Expansion with TermEvalCallback; an empty text gives the empty text. Installed into the
// term evaluator as its operand expander.
void VarExpandTermOperand(VarValue& out, const char* text, ObjDevice* device,
                          const ObjEvalContext* context);
// Expansion with the action's values: $N is element N, counted from 1.
void VarExpandActionText(VarValue& out, const char* text, ObjDevice* device,
                         const ObjEvalContext* context, const VarList* values);
// Expands text in place (buffer of size characters) with the action's values and renders the
// result as text; returns the length written.
int VarExpandPlugin(char* text, size_t size, ObjDevice* device, const ObjEvalContext* context,
                    const VarList* values);
// Resolver of terms and item texts: $N is the current value of object N of the item or trap,
// $(*N) the instance part of trap object N. context is an ObjEvalContext.
bool TermEvalCallback(VarValue& out, const char* name, void* context);
// Value list of an action argument text: elements separated by ":"; "$..." a variable of
// the context, a whole number in C notation (not 4294967295) a number, anything else a text.
void VarActionArguments(const ObjEvalContext* context, VarList& out, const char* text,
                        ObjDevice* device);

// Text reading of v into buffer of size characters; a text that does not fit is cut at a
// character boundary and traced. Returns the length written.
int VarRenderText(const VarValue& v, char* buffer, size_t size);

// Built-in names, named terms and options alone (after the expansion's own resolver).
bool VarResolveName(VarValue& out, const char* name, ObjDevice* device,
                    const ObjEvalContext* context);
// Raw index of an item (kind 5; empty text or void when it is not available, traced).
void VarItemRawIndex(VarValue& out, ObjItem* item, bool requested);

// The process-wide nesting counter (0 outside an expansion).
int VarNestingLevel();

// Parts provided by other modules; null restores the default.
// Format words: true when a text result must be expanded again (default: no formats).
using VarFormatter = bool (*)(ObjDevice* device, const char* format, VarValue& value,
                              const ObjEvalContext* context);
void VarSetFormatter(VarFormatter formatter);
// "tempWindow": sets the value to 1 when the device's main window is a temporary one, else 0;
// false when it cannot tell (the value is then 0). Default: none is.
void VarSetTempWindowTest(bool (*test)(const ObjDevice* device, VarValue* value));
