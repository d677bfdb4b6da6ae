// Handing a text to a window from another thread without waiting for the window's thread: the
// text travels on the heap with a posted message, and the handler of that message takes it back.
//
//   worker:  ui::PostText(window, kStatusMessage, L"37% Downloading...");
//   window:  status_.SetText(ui::TakePostedText(lparam));   // in the kStatusMessage handler
#pragma once

#include <windows.h>

#include <string>

namespace tarvel::ui {

// Posts `message` to `window` with `wparam` and the text in LPARAM. Returns false when the message
// could not be posted (the window is gone or its queue is full); the text is then freed here.
// A posted text is freed by TakePostedText, so the window must handle every such message it gets.
bool PostText(HWND window, UINT message, WPARAM wparam, std::wstring text);

// The text that PostText put in a message's LPARAM; it may be taken once. An LPARAM of 0 gives an
// empty text.
std::wstring TakePostedText(LPARAM lparam);

}  // namespace tarvel::ui
