// Thin control wrappers: each holds the window handle of one control of a dialog (it owns
// nothing; the dialog window destroys its controls) and turns one call into one message.
// Only the operations the program uses are here; add more the same way.
#pragma once

#include <commctrl.h>
#include <windows.h>

#include <string>

namespace tarvel::ui {

class CWnd {
 public:
  CWnd() = default;
  explicit CWnd(HWND hwnd) : hwnd_(hwnd) {}

  void Attach(HWND hwnd) { hwnd_ = hwnd; }
  HWND GetSafeHwnd() const { return hwnd_; }

  void Enable(bool enable) const { ::EnableWindow(hwnd_, enable ? TRUE : FALSE); }
  void SetText(const std::wstring& text) const { ::SetWindowTextW(hwnd_, text.c_str()); }

 protected:
  LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const {
    return ::SendMessageW(hwnd_, message, wparam, lparam);
  }

 private:
  HWND hwnd_ = nullptr;
};

// Push button or check box.
class CButton : public CWnd {
 public:
  // BST_UNCHECKED (0) or BST_CHECKED (1).
  void SetCheck(int state) const { Send(BM_SETCHECK, static_cast<WPARAM>(state)); }
  int GetCheck() const { return static_cast<int>(Send(BM_GETCHECK)); }
};

class CEdit : public CWnd {};

class CStatic : public CWnd {};

// Drop-down list (combo box).
class CComboBox : public CWnd {
 public:
  void ResetContent() const { Send(CB_RESETCONTENT); }
  // Index of the new item, or a negative value when it could not be added.
  int AddString(const std::wstring& text) const {
    return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  // Index of the selected item, CB_ERR (-1) when none is selected.
  int GetCurSel() const { return static_cast<int>(Send(CB_GETCURSEL)); }
  void SetItemData(int index, LPARAM data) const {
    Send(CB_SETITEMDATA, static_cast<WPARAM>(index), data);
  }
  // The value stored with item index; CB_ERR when there is no such item.
  LRESULT GetItemData(int index) const { return Send(CB_GETITEMDATA, static_cast<WPARAM>(index)); }
  void SetCurSel(int index) const { Send(CB_SETCURSEL, static_cast<WPARAM>(index)); }
};

class CListBox : public CWnd {
 public:
  void ResetContent() const { Send(LB_RESETCONTENT); }
  int AddString(const std::wstring& text) const {
    return static_cast<int>(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  // Index of the selected item, LB_ERR (-1) when none is selected.
  int GetCurSel() const { return static_cast<int>(Send(LB_GETCURSEL)); }
  // -1 clears the selection.
  void SetCurSel(int index) const { Send(LB_SETCURSEL, static_cast<WPARAM>(index)); }
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange32(int lower, int upper) const {
    Send(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
  }
  void SetPos(int position) const { Send(PBM_SETPOS, static_cast<WPARAM>(position)); }
};

}  // namespace tarvel::ui
