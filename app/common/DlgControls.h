// Small helpers over the controls of the device dialogs: texts, visibility, check state,
// cue texts and report-view cells.
#pragma once
#include <windows.h>

#include <string>

namespace NsDlgControls {

std::string LoadText(HINSTANCE instance, unsigned id);
// The control's text, at most size characters.
std::string ItemText(HWND dialog, int id, int size);
void Show(HWND dialog, int id, bool shown);
void Enable(HWND dialog, int id, bool enabled);
bool Checked(HWND dialog, int id);
// Cue text of an edit, also while it has the focus.
void SetCue(HWND dialog, int id, const wchar_t* cue);
void AddColumn(HWND list, int index, const std::string& title, int width);
void SetCell(HWND list, int row, int column, const char* text);
// At most size - 1 characters of a cell.
std::string Cell(HWND list, int row, int column, int size);
// The first selected row, -1 for none.
int Selected(HWND list);

}  // namespace NsDlgControls
