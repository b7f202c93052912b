// Search through a tree view's item texts, stepping through the matches and
// opening only the branches needed to show the current one.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <vector>

class CTreeSearch {
public:
    enum { CaseSensitive = 1, Loose = 2 };

    CTreeSearch(HWND hTree, LANGID langId);
    ~CTreeSearch();
    CTreeSearch(const CTreeSearch&) = delete;
    CTreeSearch& operator=(const CTreeSearch&) = delete;

    // Starts a new search; the number of matches (the first is selected).
    int Find(const char* text, int flags);
    // The new 1-based position; unchanged at the ends or without matches.
    int FindNext();
    int FindPrev();
    // Forgets the opened branches, first putting them back when restore is set;
    // true when there were any.
    bool RestoreTree(bool restore);

    int GetCount() const { return m_count; }
    int GetPosition() const { return m_position; }

private:
    struct Opened {
        HTREEITEM item;
        bool expanded;
    };
    void UpperCase(char* text) const;
    bool Matches(const char* itemText) const;
    bool IsAncestor(HTREEITEM hAncestor, HTREEITEM hItem) const;
    void PutBack(const Opened& entry) const;
    void ShowMatch(HTREEITEM hMatch);

    HWND m_hTree;
    char* m_text = nullptr;
    int m_flags = Loose;
    LCID m_locale;
    std::vector<HTREEITEM> m_matches;
    size_t m_cursor = 0;
    int m_count = 0;
    int m_position = 0;
    std::vector<Opened> m_opened;  // from the match's parent upward
};
