/*
 * Checks the application name taken from the running executable, and the text made for an HRESULT
 * that the system knows or does not know.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

namespace tarvel::ui {
namespace {

TEST(ApplicationNameTest, IsTheExecutablesFileNameWithoutItsExtension) {
  EXPECT_EQ(ApplicationName(), L"ui_tests");
}

TEST(ErrorDescriptionTest, GivesTheSystemsTextWithoutTheLineBreak) {
  const std::wstring text = ErrorDescription(E_INVALIDARG);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find(L"0x"), std::wstring::npos) << "the system has a text for this code";
  EXPECT_NE(text.back(), L'\n');
  EXPECT_NE(text.back(), L'\r');
}

TEST(ErrorDescriptionTest, NamesACodeTheSystemDoesNotKnow) {
  // The cast is needed because 0xA0FE1234 is above the largest value of the signed 32-bit HRESULT.
  EXPECT_EQ(ErrorDescription(static_cast<HRESULT>(0xA0FE1234)), L"Error 0xA0FE1234");
}

}  // namespace
}  // namespace tarvel::ui
