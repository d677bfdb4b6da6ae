/*
 * Splits a handler's result into the dialog procedure's return value and the value for
 * DWLP_MSGRESULT.
 */
#include "ui/dialog_answer.h"

namespace tarvel::ui {
namespace {

bool ReturnsResultDirectly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return false;
  }
}

}  // namespace

DialogAnswer AnswerFor(UINT message, const MessageResult& result) {
  if (!result) {
    return {FALSE, std::nullopt};
  }
  // Here a result of 0 looks the same as no result; for other messages 0 still returns TRUE, with
  // 0 stored.
  if (ReturnsResultDirectly(message)) {
    return {static_cast<INT_PTR>(*result), std::nullopt};
  }
  return {TRUE, static_cast<LONG_PTR>(*result)};
}

}  // namespace tarvel::ui
