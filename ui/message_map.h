// Routing tables: each dialog class lists the messages and control notifications it handles
// itself, one line per entry, and hands every message to Dispatch. What the table does not name
// gets the dialog's default processing.
//
//   const ui::Route<CMyDlg> CMyDlg::kRoutes[] = {
//       ui::OnMessage(WM_PAINT, &CMyDlg::OnPaint),
//       ui::OnClicked(IDC_OPEN, &CMyDlg::OnOpen),
//       ui::OnClickedId(IDC_SET_1, &CMyDlg::OnSet),
//   };
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>

namespace tarvel::ui {

// What a message handler gives back: a value for the sender, or nothing to ask for the default
// processing of the message.
using MessageResult = std::optional<LRESULT>;

template <class Owner>
struct Route {
  using MessageHandler = MessageResult (Owner::*)(WPARAM, LPARAM);
  using CommandHandler = void (Owner::*)();
  using CommandIdHandler = void (Owner::*)(int control_id);

  UINT message = 0;
  int control_id = 0;    // WM_COMMAND entries only
  int notification = 0;  // WM_COMMAND entries only: BN_CLICKED, LBN_SELCHANGE, ...
  MessageHandler on_message = nullptr;
  CommandHandler on_command = nullptr;
  CommandIdHandler on_command_id = nullptr;
};

// Any message other than WM_COMMAND.
template <class Owner>
constexpr Route<Owner> OnMessage(UINT message, MessageResult (Owner::*handler)(WPARAM, LPARAM)) {
  return {message, 0, 0, handler, nullptr, nullptr};
}

// A notification (WM_COMMAND) from one control.
template <class Owner>
constexpr Route<Owner> OnNotify(int control_id, int notification, void (Owner::*handler)()) {
  return {WM_COMMAND, control_id, notification, nullptr, handler, nullptr};
}

// A notification from one of several controls that share a handler, which learns which one.
template <class Owner>
constexpr Route<Owner> OnNotifyId(int control_id, int notification, void (Owner::*handler)(int)) {
  return {WM_COMMAND, control_id, notification, nullptr, nullptr, handler};
}

// A click: BN_CLICKED from a button, STN_CLICKED from a static control (both are code 0), or a
// menu command with this id.
template <class Owner>
constexpr Route<Owner> OnClicked(int control_id, void (Owner::*handler)()) {
  return OnNotify<Owner>(control_id, BN_CLICKED, handler);
}

template <class Owner>
constexpr Route<Owner> OnClickedId(int control_id, void (Owner::*handler)(int)) {
  return OnNotifyId<Owner>(control_id, BN_CLICKED, handler);
}

// The builders take the owner class from the handler. A handler inherited from a base class
// names the owner explicitly: ui::OnClicked<CMyDlg>(IDC_RESET, &CMyDlg::OnOK).

// Runs the first entry of routes that matches the message. Nothing when none matches or the
// handler asks for the default processing.
template <class Owner, std::size_t N>
MessageResult Dispatch(Owner& owner, const Route<Owner> (&routes)[N], UINT message, WPARAM wparam,
                       LPARAM lparam) {
  const int control_id = LOWORD(wparam);
  const int notification = HIWORD(wparam);
  for (const Route<Owner>& route : routes) {
    if (route.message != message) {
      continue;
    }
    if (message != WM_COMMAND) {
      return (owner.*route.on_message)(wparam, lparam);
    }
    if (route.control_id != control_id || route.notification != notification) {
      continue;
    }
    if (route.on_command != nullptr) {
      (owner.*route.on_command)();
    } else {
      (owner.*route.on_command_id)(control_id);
    }
    return LRESULT{0};
  }
  return std::nullopt;
}

}  // namespace tarvel::ui
