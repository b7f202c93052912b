// Description files: the reader of "*.dsc" files beside the executable and the templates
// of devices, items, functions, maps, plug-in links and traps kept for the whole process.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct ObjOid;

// Keyword ids of the description files (the value of a statement's kind).
enum DscKeyword : int {
    DSC_KW_UNKNOWN = 0,
    DSC_KW_ACTION = 1, DSC_KW_CHANGE, DSC_KW_CHILDS, DSC_KW_CLONE, DSC_KW_COMMAND, DSC_KW_CONNECT,
    DSC_KW_COUNTER, DSC_KW_COUNTVISIBLE, DSC_KW_DETECT, DSC_KW_DEVICE, DSC_KW_ENTER, DSC_KW_ERROR,
    DSC_KW_EVENT, DSC_KW_EVERY, DSC_KW_EXECUTE, DSC_KW_EXECHIDDEN, DSC_KW_EXECPLUGIN, DSC_KW_EXIT,
    DSC_KW_FIVE, DSC_KW_FLAGS, DSC_KW_FLASH, DSC_KW_FROM, DSC_KW_FUNCTION, DSC_KW_TRAPOID,
    DSC_KW_GENSPECIDS, DSC_KW_HIDE, DSC_KW_HIDECOUNTER0, DSC_KW_IMAGE, DSC_KW_INFOTIP, DSC_KW_ITEM,
    DSC_KW_LANGUAGE, DSC_KW_LEAVE, DSC_KW_MAP, DSC_KW_MENU, DSC_KW_MENUDEF, DSC_KW_MENUEX,
    DSC_KW_MENUDEV, DSC_KW_MENUDEVDISABLED, DSC_KW_MENUDEVSEPARATOR, DSC_KW_MENUPOPUP,
    DSC_KW_MENUPOPUPITEM, DSC_KW_NAME, DSC_KW_OPTION, DSC_KW_PASSIVE, DSC_KW_PLUGIN, DSC_KW_PLUGINS,
    DSC_KW_QUERY, DSC_KW_REFRESH, DSC_KW_REGISTER, DSC_KW_ROOT, DSC_KW_SET, DSC_KW_SETEVENT,
    DSC_KW_SETEVENTTRAP, DSC_KW_SORT, DSC_KW_STATES, DSC_KW_STRING, DSC_KW_STRINGTABLE, DSC_KW_TERM,
    DSC_KW_TEXT, DSC_KW_TRAP, DSC_KW_TRAPS, DSC_KW_TO, DSC_KW_USES, DSC_KW_VENDOR, DSC_KW_WARNING,
    DSC_KW_COUNT = DSC_KW_WARNING
};

// Id of a keyword (case-sensitive), 0 for an unknown word.
int DscKeywordId(const char* word);
// Keyword of an id, null outside 1 to 65.
const char* DscKeywordText(int id);

// An attribute's values as a multi-string, or absent. Empty values cannot stand in a
// multi-string and are left out.
class DscList {
public:
    DscList() = default;
    ~DscList();
    DscList(const DscList& other);
    DscList(DscList&& other) noexcept;
    DscList& operator=(const DscList& other);
    DscList& operator=(DscList&& other) noexcept;

    // Present list of values[first...]; present and empty when none are left.
    static DscList FromValues(const std::vector<std::string>& values, size_t first = 0);

    bool Present() const { return m_list != nullptr; }
    unsigned Count() const;
    // Element n, null past the end.
    const char* At(unsigned n) const;
    // The multi-string, null when absent.
    const char* Get() const { return m_list; }
    std::vector<std::string> Items() const;
    void Reset();

private:
    char* m_list = nullptr;
};

// One statement: keyword, constraint list and values.
struct DscStatement {
    int keyword = 0;  // 0 for an unknown keyword
    std::string word;  // keyword as written
    bool hasConstraints = false;
    std::vector<std::string> constraints;
    std::vector<std::string> values;
    int line = 0;  // physical line where the statement ended
};

struct DscStringTable;

// Statement reader over the bytes of one file; consumes string tables itself.
class DscReader {
public:
    // path names the file in messages; language is the user-interface language.
    DscReader(const char* path, const char* data, size_t size, const char* language);
    ~DscReader();
    DscReader(const DscReader&) = delete;
    DscReader& operator=(const DscReader&) = delete;

    // Next statement; false at the end of the data.
    bool Next(DscStatement* st);
    int Line() const { return m_lineNo; }
    const std::string& FileName() const { return m_fileName; }
    // Trace line with the standard header naming function, then the file position.
    void Report(const char* function, const char* format, ...);

private:
    bool ReadLine();
    bool NextContentLine();
    bool AtContinuation() const;
    bool SkipBlanksContinued();
    int ReadValue(std::string* out, char terminator);
    void ParseStatement(DscStatement* st);

    std::string m_fileName;
    std::string m_language;
    const char* m_data;
    size_t m_size;
    size_t m_offset = 0;
    int m_lineNo = 0;
    char* m_line = nullptr;  // current line, NUL-terminated
    size_t m_lineCap = 0;
    size_t m_pos = 0;
    bool m_atEnd = false;
    int m_tableMode = 0;  // 0 start of file, 1 reading a table, 2 skipping one, 3 outside
    DscStringTable* m_strings;
};

// ---- templates ------------------------------------------------------------------------

struct ObjTreTemplate {
    std::string name;       // section name
    DscList constraints;    // device section names that may use it; absent for none
    std::vector<std::string> parents;
};

struct ObjTreDeviceTpl : ObjTreTemplate {
    std::string displayName;  // "name"
    std::string vendor;       // "vendor"
    bool hasName = false;
    bool hasVendor = false;
    DscList root, detect, registration, childs, traps, plugins;
    std::vector<DscList> options;  // one per "option" statement
};

struct ObjTreItemTpl : ObjTreTemplate {
    DscList uses, states, text, image, flags, action, refresh, childs;
    std::vector<DscList> terms;  // one per "term" statement: name, expression
};

struct ObjTreFunctionTpl : ObjTreTemplate {
    DscList text, query, childs;
    std::string command;
    bool hasCommand = false;
    int kind = 0;         // DSC_KW_EXECUTE ... DSC_KW_SETEVENTTRAP, 0 for none
    DscList kindValues;   // values of the kind statement
};

struct ObjTreMapTpl : ObjTreTemplate {
    DscList from, to;
};

struct ObjTrePluginTpl : ObjTreTemplate {
    DscList uses;
};

struct ObjTreTrapTpl : ObjTreTemplate {
    DscList trapOID, genspecids, uses, states, action;
    std::vector<DscList> terms;
};

// One description file with its templates in file order.
struct ObjTreFile {
    std::string path;
    std::vector<std::unique_ptr<ObjTreDeviceTpl>> devices;
    std::vector<std::unique_ptr<ObjTreItemTpl>> items;
    std::vector<std::unique_ptr<ObjTreFunctionTpl>> functions;
    std::vector<std::unique_ptr<ObjTreMapTpl>> maps;
    std::vector<std::unique_ptr<ObjTrePluginTpl>> plugins;
    std::vector<std::unique_ptr<ObjTreTrapTpl>> traps;
};

// Reads every description file matching pattern ("<folder>\<prefix>*.dsc") once per process;
// nothing while templates exist.
void xObjTreInit(const char* pattern, const char* language);
// The same for the files in folder whose names begin with prefix and end in ".dsc".
void ObjTreInitFolder(const char* folder, const char* prefix, const char* language);
// Frees every template of every file and the keyword table.
void xObjTreFree();
// Reads one file's bytes into a file record (path names it in messages).
std::unique_ptr<ObjTreFile> ObjTreReadData(const char* path, const char* data, size_t size,
                                           const char* language);

// The files read, in the order found.
const std::vector<std::unique_ptr<ObjTreFile>>& ObjTreFiles();

// Section name of the first device template whose second detection value (or, without one,
// first root OID) equals sysObjectID; false when none or out is null.
bool xObjTreFindDeviceBySysObjectID(const char* sysObjectID, char* out, size_t size);

// Device template by section name without regard to case, in all files; file gets its file.
const ObjTreDeviceTpl* ObjTreFindDevice(const char* name, const ObjTreFile** file);
// Template of a kind for the device section: the first named so whose constraint list holds
// the device section, else the first named so without constraint list (names compared
// without regard to case); null when none.
const ObjTreItemTpl* ObjTreFindItem(const ObjTreFile* file, const char* name, const char* device);
const ObjTreFunctionTpl* ObjTreFindFunction(const ObjTreFile* file, const char* name,
                                            const char* device);
const ObjTrePluginTpl* ObjTreFindPlugin(const ObjTreFile* file, const char* name,
                                        const char* device);
const ObjTreTrapTpl* ObjTreFindTrap(const ObjTreFile* file, const char* name, const char* device);
// The maps of the device: those whose constraint list holds it, then those without one.
std::vector<const ObjTreMapTpl*> ObjTreFindMaps(const ObjTreFile* file, const char* device);

// Resolves an OID value ("N.rest": root OID N of roots, counted from 1, with rest appended;
// N = 0 for a complete OID) and codes it with its variable part. False when N is outside
// 0 to the number of roots, no point follows N, or the OID does not fit.
bool ObjTreResolveOid(const char* value, const DscList& roots, ObjOid* oid);
// True for a "uses" value that declares a GetNext column ("$", one character, "getnext").
bool ObjTreIsGetNextValue(const char* value);
