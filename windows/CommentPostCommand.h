#pragma once
// The command text of the comment post window as its buttons edit it: words added and removed, a
// colour that replaces the one before it, and the button states that a text stands for.
//
// Thread use: any thread.

#include <windows.h>

#include <string>
#include <vector>

// One colour button: its control ID, the bitmap it shows, its tooltip and the colour it stands for.
struct CommentPostColorButton {
    int id;
    const wchar_t* bitmap;
    const wchar_t* tip;
    bool premium;
    COLORREF color;
};
const std::vector<CommentPostColorButton>& GetCommentPostColorButtons();
// "\n※プレミアム専用", appended to the tip of a premium colour.
extern const wchar_t kPremiumNote[];

// Removes every free-standing occurrence of the word, then makes two blanks one and drops a leading blank.
std::wstring RemoveCommandWord(std::wstring text, const std::wstring& word);
// Appends the word behind a blank; a colour word first takes every other colour word out.
std::wstring AddCommandWord(std::wstring text, const std::wstring& word);

// The text after a click of a button of the window (colour, size, position, 184, sage); checked is
// the 184 or sage box's state after the click. Other IDs leave the text as it is.
std::wstring ApplyCommandButton(const std::wstring& text, int id, bool checked);

// What the size, position, 184, sage and colour buttons show for a command text.
struct CommandButtonState {
    // The size, position, 184 and sage buttons to tick (all others of 2201-2499 are unticked).
    std::vector<int> ticked;
    // The colour button to tick alone; 0 when the text's colour has no button (the colour buttons
    // then stay as they are).
    int colorButton = 0;
};
CommandButtonState GetCommandButtonState(const std::wstring& text);

// What Enter in the comment box does, by the modifier keys and the Ctrl+Enter setting.
enum class EnterAction { Nothing, InsertLineBreak, Post };
EnterAction DecideEnterAction(bool shift, bool control, bool needControl);
