// The GUI test driver's entry point. The wrapper script runs it inside a wine virtual desktop,
// which does not hand the exit code back, so the verdict also goes to --result-file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "gui_options_win32.h"

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);

  // --result-file is the script's business, not the tests'.
  std::filesystem::path result_file;
  std::vector<wchar_t*> rest;
  for (int index = 0; index < argc; ++index) {
    constexpr std::wstring_view kResultFlag = L"--result-file=";
    const std::wstring_view argument = argv[index];
    if (argument.rfind(kResultFlag, 0) == 0) {
      result_file = argument.substr(kResultFlag.size());
    } else {
      rest.push_back(argv[index]);
    }
  }

  tarvel::gui_test::GuiOptions options;
  std::wstring error;
  if (!tarvel::gui_test::ParseGuiOptions(static_cast<int>(rest.size()), rest.data(), options,
                                         &error)) {
    std::fwprintf(stderr, L"%ls\n", error.c_str());
    return 2;
  }
  tarvel::gui_test::SetOptions(std::move(options));

  const int status = RUN_ALL_TESTS();
  if (!result_file.empty()) {
    std::ofstream(result_file, std::ios::binary) << (status == 0 ? "passed\n" : "failed\n");
  }
  return status;
}
