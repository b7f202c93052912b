// Tree search: loose or exact matches over the item texts, shown one at a time.
#include "util/CTreeSearch.h"

#include <cstdlib>
#include <cstring>

#include "util/WndControls.h"
#include "util/ustring.h"

namespace {

// Searches a tree view's item texts and steps through the hits. Find copies the search text, walks
// the tree once and keeps the handles of matching items; FindNext and FindPrev then move through
// that list without reading texts again. ShowMatch selects a hit and records in m_opened how the
// branches above it stood before, so that a later step or RestoreTree can put them back.
HTREEITEM TreeNext(HWND hTree, HTREEITEM hItem, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(hTree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(hItem)));
}

// Compares the full language id, not just the primary language: 1031 gives German, but 3079
// (Austrian German) falls through to US English.
LCID LocaleOfLanguage(LANGID langId)
{
    switch (langId) {
    case 1031: return MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    case 1034: return MAKELCID(MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH), SORT_DEFAULT);
    default: return MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
    }
}

}  // namespace

CTreeSearch::CTreeSearch(HWND hTree, LANGID langId) : m_hTree(hTree), m_locale(LocaleOfLanguage(langId)) {}

CTreeSearch::~CTreeSearch()
{
    free(m_text);
}

// Maps in place over exactly len bytes, so the terminator stays where it is. An empty text is
// skipped because LCMapStringA rejects a length of 0.
void CTreeSearch::UpperCase(char* text) const
{
    int len = static_cast<int>(strlen(text));
    if (len)
        LCMapStringA(m_locale, LCMAP_UPPERCASE, text, len, text, len);
}

bool CTreeSearch::Matches(const char* itemText) const
{
    if (m_flags & Loose) {
        return (m_flags & CaseSensitive) ? xUtilStrFindLoose(itemText, m_text) != nullptr
                                         : xUtilStrFindLooseNoCase(itemText, m_text, m_locale) != nullptr;
    }
    // The exact search has no case handling of its own: it relies on Find having uppercased both
    // texts unless CaseSensitive is set.
    return strstr(itemText, m_text) != nullptr;
}

int CTreeSearch::Find(const char* text, int flags)
{
    free(m_text);
    size_t len = text ? strlen(text) : 0;
    m_text = static_cast<char*>(malloc(len + 1));
    if (!m_text)
        return 0;
    memcpy(m_text, text ? text : "", len + 1);
    m_flags = flags;
    if (!(flags & CaseSensitive))
        UpperCase(m_text);

    m_count = 0;
    m_position = 0;
    m_matches.clear();
    for (HTREEITEM h = TreeNext(m_hTree, nullptr, TVGN_ROOT); h;) {
        char itemText[256] = "";
        TVITEMA item = {};
        item.mask = TVIF_TEXT;
        item.hItem = h;
        item.pszText = itemText;
        item.cchTextMax = sizeof(itemText);
        if (SendMessageA(m_hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) {
            // The control may point pszText at its own buffer instead of filling ours. The text is
            // copied so that UpperCase changes only the copy.
            if (item.pszText != itemText && item.pszText)
                lstrcpynA(itemText, item.pszText, sizeof(itemText));
            if (!(flags & CaseSensitive))
                UpperCase(itemText);
            if (Matches(itemText))
                m_matches.push_back(h);
        }
        h = xUtilTreeNextItemDeep(m_hTree, h, true);
    }
    m_count = static_cast<int>(m_matches.size());
    m_cursor = 0;
    RestoreTree(true);
    if (m_count) {
        ShowMatch(m_matches[0]);
        m_position = 1;
    }
    return m_count;
}

int CTreeSearch::FindNext()
{
    // m_cursor counts from 0 and m_position from 1. With 3 matches and the cursor at 2, 2 + 1 >= 3
    // holds and the position stays 3.
    if (m_matches.empty() || m_cursor + 1 >= m_matches.size())
        return m_position;
    ++m_cursor;
    ++m_position;
    ShowMatch(m_matches[m_cursor]);
    return m_position;
}

int CTreeSearch::FindPrev()
{
    if (m_matches.empty())
        return m_position;
    if (m_cursor > 0) {
        --m_cursor;
        --m_position;
    }
    ShowMatch(m_matches[m_cursor]);
    return m_position;
}

bool CTreeSearch::IsAncestor(HTREEITEM hAncestor, HTREEITEM hItem) const
{
    for (HTREEITEM h = TreeNext(m_hTree, hItem, TVGN_PARENT); h; h = TreeNext(m_hTree, h, TVGN_PARENT)) {
        if (h == hAncestor)
            return true;
    }
    return false;
}

void CTreeSearch::PutBack(const Opened& entry) const
{
    SendMessageA(m_hTree, TVM_EXPAND, entry.expanded ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(entry.item));
}

void CTreeSearch::ShowMatch(HTREEITEM hMatch)
{
    size_t keep = 0;
    // Entries run from the innermost branch upward, so the first ancestor of the new match ends
    // the loop: those after it are ancestors too. With C, B, A recorded and a match under A > D, C
    // and B are put back, A stays and D is added in front.
    while (keep < m_opened.size() && !IsAncestor(m_opened[keep].item, hMatch))
        PutBack(m_opened[keep++]);
    m_opened.erase(m_opened.begin(), m_opened.begin() + static_cast<std::ptrdiff_t>(keep));

    std::vector<Opened> added;
    for (HTREEITEM h = TreeNext(m_hTree, hMatch, TVGN_PARENT); h; h = TreeNext(m_hTree, h, TVGN_PARENT)) {
        bool known = false;
        for (const Opened& o : m_opened)
            known = known || o.item == h;
        if (known)
            break;
        // The state must be read before the selection below, which expands collapsed parents.
        UINT state = static_cast<UINT>(SendMessageA(m_hTree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(h), TVIS_EXPANDED));
        added.push_back({h, (state & TVIS_EXPANDED) != 0});
    }
    m_opened.insert(m_opened.begin(), added.begin(), added.end());
    SendMessageA(m_hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hMatch));
}

bool CTreeSearch::RestoreTree(bool restore)
{
    bool any = !m_opened.empty();
    if (restore) {
        for (const Opened& o : m_opened)
            PutBack(o);
    }
    m_opened.clear();
    return any;
}
