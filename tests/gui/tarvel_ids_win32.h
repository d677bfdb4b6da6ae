// What the operator sees of Tarvel.exe: captions, texts and control ids, written down here on
// their own so that a wrong id or text in the application fails a test.
#pragma once

#include <array>

namespace tarvel::gui_test {

inline constexpr wchar_t kMainCaption[] = L"Tarvel v1.3 - Velmora v2 setting program";
inline constexpr wchar_t kAboutCaption[] = L"Tarvel infomation";
inline constexpr wchar_t kBpsCaption[] = L"CAN BPS Setting";
// Message boxes carry the executable's name without extension.
inline constexpr wchar_t kBoxCaption[] = L"Tarvel";
inline constexpr wchar_t kOpenFailureText[] = L"Serial port open failure";
inline constexpr wchar_t kEmptySlotText[] = L"0 Kbps,  0 %";

// The About item of the system menu.
inline constexpr unsigned kAboutCommand = 16;

namespace id {
inline constexpr int kPortList = 1000;
inline constexpr int kOpen = 1001;
inline constexpr int kClose = 1004;
inline constexpr int kResearch = 1005;
inline constexpr int kLoad = 1016;
inline constexpr int kSave = 1017;
inline constexpr int kReadCounters = 1038;
inline constexpr int kReadVersion = 1024;
inline constexpr int kUpdate = 1040;
inline constexpr int kDefault = 1026;
inline constexpr int kLogo = 1025;
inline constexpr int kListen0 = 1041;
inline constexpr int kListen1 = 1042;
inline constexpr int kVersion = 1039;
inline constexpr int kProgress = 1044;
inline constexpr int kStatus = 1045;
inline constexpr std::array<int, 6> kSlots = {1002, 1006, 1008, 1010, 1012, 1014};
inline constexpr std::array<int, 6> kSetButtons = {1003, 1007, 1009, 1011, 1013, 1015};
inline constexpr std::array<int, 12> kCounters = {1018, 1019, 1020, 1021, 1022, 1023,
                                                  1032, 1033, 1034, 1035, 1036, 1037};
// In the bit-rate selection dialog.
inline constexpr int kSamplePointList = 1042;
inline constexpr int kRateList = 1043;
}  // namespace id

// The controls whose enabling follows the port's state: enabled while the port is closed ...
inline constexpr std::array<int, 3> kClosedStateControls = {id::kPortList, id::kResearch,
                                                            id::kOpen};
// ... and enabled while it is open.
inline constexpr std::array<int, 6> kOpenStateControls = {
    id::kClose, id::kLoad, id::kSave, id::kReadCounters, id::kReadVersion, id::kUpdate};

}  // namespace tarvel::gui_test
