// How a dialog procedure hands a handler's result back to the system, and the boundary that keeps
// a C++ exception from unwinding through the system's code (which was not built to pass one on).
#pragma once

#include <windows.h>

#include <exception>
#include <optional>
#include <string_view>

#include "ui/message_map.h"

namespace tarvel::ui {

struct DialogAnswer {
  INT_PTR returned = FALSE;            // what the dialog procedure returns
  std::optional<LONG_PTR> msg_result;  // what it stores in DWLP_MSGRESULT first, if anything
  friend bool operator==(const DialogAnswer&, const DialogAnswer&) = default;
};

// No result: FALSE, the dialog's default processing. A result for one of the messages whose
// value the dialog procedure returns itself (the WM_CTLCOLOR* brushes, WM_COMPAREITEM,
// WM_VKEYTOITEM, WM_CHARTOITEM, WM_QUERYDRAGICON): that value. Any other result: TRUE, with the
// value in DWLP_MSGRESULT.
DialogAnswer AnswerFor(UINT message, const MessageResult& result);

// handle()'s value; when it throws, on_failure(what) instead, and FALSE (default processing).
template <class Handle, class OnFailure>
INT_PTR CallGuarded(Handle&& handle, OnFailure&& on_failure) noexcept {
  try {
    return handle();
  } catch (const std::exception& error) {
    on_failure(std::string_view(error.what()));
  } catch (...) {
    on_failure(std::string_view("unknown exception"));
  }
  return FALSE;
}

}  // namespace tarvel::ui
