// Shared pieces of the object-tree, variable and evaluation tests: description files
// loaded for one test, items found by path, values handed to items as the SNMP layer would.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "source/zmobjdev.h"
#include "source/zmobjtre.h"
#include "support/testsupport.h"

namespace objtest {

// Loads the fixture files whose names begin with prefix; frees the templates at the end.
class Templates {
public:
    explicit Templates(const char* prefix)
    {
        xObjTreFree();
        ObjTreInitFolder(skytest::SourcePath("tests/fixtures/dsc").c_str(), prefix, "English");
    }
    // Description text of one file written to a folder of its own.
    static Templates FromText(const std::string& text, skytest::TempDir& dir)
    {
        skytest::WriteFile(dir.file("gen.dsc"), text);
        return Templates(dir.path(), "gen");
    }
    ~Templates() { xObjTreFree(); }

private:
    Templates(const std::string& folder, const char* prefix)
    {
        xObjTreFree();
        ObjTreInitFolder(folder.c_str(), prefix, "English");
    }
};

// A device freed at the end of the test.
class Device {
public:
    explicit Device(const char* type) : m_device(xObjTreDeviceCreate(type)) {}
    ~Device() { xObjTreDeviceFree(m_device); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ObjDevice* get() const { return m_device; }
    ObjDevice* operator->() const { return m_device; }
    explicit operator bool() const { return m_device != nullptr; }

private:
    ObjDevice* m_device;
};

inline std::vector<ObjItem*> Chain(ObjItem* first)
{
    std::vector<ObjItem*> out;
    for (ObjItem* p = first; p; p = p->next)
        out.push_back(p);
    return out;
}

// Item by names separated by "/", searched in every child chain; null when none.
inline ObjItem* Find(ObjItem* chain, const std::string& path)
{
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (ObjItem* p = chain; p; p = p->next) {
        if (p->name != head)
            continue;
        if (slash == std::string::npos)
            return p;
        for (ObjItem* c : p->chains) {
            if (ObjItem* found = Find(c, path.substr(slash + 1)))
                return found;
        }
    }
    return nullptr;
}

inline ObjItem* Find(const Device& d, const std::string& path)
{
    return Find(d->rootItems, path);
}

// Values an item's objects point at, as the SNMP layer hands them out; handed back to the
// shared void value before the item goes.
class Values {
public:
    void Set(ObjItem* item, size_t index, const VarValue& v)
    {
        m_values.emplace_back(v);
        item->oids.at(index).value = &m_values.back();
        m_items.push_back(item);
    }
    void Number(ObjItem* item, size_t index, uint32_t n)
    {
        VarValue v;
        v.SetNumber(n);
        Set(item, index, v);
    }
    void Text(ObjItem* item, size_t index, const char* text)
    {
        VarValue v;
        v.SetText(text);
        Set(item, index, v);
    }
    // Back to void for one item (which is then forgotten), or for all.
    void Release(ObjItem* item = nullptr)
    {
        std::vector<ObjItem*> kept;
        for (ObjItem* i : m_items) {
            if (item && i != item) {
                kept.push_back(i);
                continue;
            }
            for (ObjOid& o : i->oids)
                o.value = ObjOidVoidValue();
        }
        m_items = item ? kept : std::vector<ObjItem*>();
    }

private:
    std::deque<VarValue> m_values;
    std::vector<ObjItem*> m_items;
};

inline size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace objtest
