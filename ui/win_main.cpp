// The program's entry point: hands the process to the one application object.
#include <windows.h>

#include "ui/win_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  tarvel::ui::CWinAppEx* app = tarvel::ui::CWinAppEx::Current();
  return app != nullptr ? app->Run(instance) : 1;
}
