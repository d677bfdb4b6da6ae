/*
 * Adds nothing to the base dialog but its template, IDD_ABOUTBOX.
 */
#include "app/about_dlg.h"

#include "res/resource.h"

namespace tarvel {

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

}  // namespace tarvel
