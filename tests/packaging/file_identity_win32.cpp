// What Explorer shows of an executable: the version information (Details tab) and the icon.
//   file_identity.exe FILE...
// prints, for each file, "FILE" and then indented lines "company=", "product=", "version=" (the
// fixed product version, a.b.c.d) and "icon=" (a digest of the images of its first icon group,
// so that two files showing the same icon print the same line). Exit status 1 when a file
// cannot be read.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A loaded image that frees itself.
class LoadedModule {
 public:
  // Takes over the handle, which may be null when loading failed; callers check get() before use.
  explicit LoadedModule(HMODULE module) : module_(module) {}
  // A copy would free the same handle twice.
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// Takes type before name, while FindResourceW wants the name first. The bytes are copied out, so
// the result stays valid after the module is freed.
std::optional<std::vector<unsigned char>> Resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) {
    return std::nullopt;
  }
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
  if (data == nullptr) {
    return std::nullopt;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(bytes, bytes + SizeofResource(module, found));
}

// Called by EnumResourceNamesW for each name; found carries a pointer to the caller's optional,
// which stays empty if there are no names.
BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  auto* first = reinterpret_cast<std::optional<std::wstring>*>(found);
  // Names are strings or small integers (MAKEINTRESOURCE); keep the integer form as "#N".
  *first = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name))
                                : std::wstring(name);
  // Ends the enumeration, so only the first name is taken. The caller therefore goes by the
  // optional and not by the enumeration's return value.
  return FALSE;
}

// Turns the form kept by TakeFirstName back into what the resource calls expect: "#101" becomes
// the integer name 101. Any other result points into name, which must outlive its use.
LPCWSTR ResourceName(const std::wstring& name) {
  if (!name.empty() && name[0] == L'#') {
    return MAKEINTRESOURCEW(std::stoi(name.substr(1)));
  }
  return name.c_str();
}

// Takes the running hash as input, so that several blocks can be chained into one value.
std::uint64_t Fnv1a(std::uint64_t hash, const std::vector<unsigned char>& bytes) {
  for (const unsigned char byte : bytes) {
    hash = (hash ^ byte) * 0x100000001b3ULL;
  }
  return hash;
}

// The images of the first icon group, the one Explorer shows, in a fixed order (by size and depth)
// so that files which store them under other ids still agree.
std::optional<std::string> IconDigest(HMODULE module) {
  std::optional<std::wstring> group_name;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, TakeFirstName,
                     reinterpret_cast<LONG_PTR>(&group_name));
  if (!group_name) {
    return std::nullopt;
  }
  const auto group = Resource(module, MAKEINTRESOURCEW(14), ResourceName(*group_name));
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 14;
  if (!group || group->size() < kHeader) {
    return std::nullopt;
  }
  // The count is a little-endian word at offset 4 of the header. Bytes 05 00 give 5 entries, which
  // need 6 + 5 * 14 = 76 bytes; a shorter group is rejected before an entry is read.
  const std::size_t count = (*group)[4] | ((*group)[5] << 8);
  if (group->size() < kHeader + count * kEntry) {
    return std::nullopt;
  }
  struct Image {
    int width, height, bits;
    std::vector<unsigned char> bytes;
  };
  std::vector<Image> images;
  for (std::size_t index = 0; index < count; ++index) {
    const unsigned char* entry = group->data() + kHeader + index * kEntry;
    // The last word of an entry is the id of the RT_ICON resource that holds the image itself.
    const int id = entry[12] | (entry[13] << 8);
    auto bytes = Resource(module, MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(id));
    if (!bytes) {
      // One missing image voids the whole digest, since a digest of the others could match a
      // different icon.
      return std::nullopt;
    }
    // Width and height are single bytes, so 256 does not fit and is stored as 0.
    images.push_back({entry[0] == 0 ? 256 : entry[0], entry[1] == 0 ? 256 : entry[1],
                      entry[6] | (entry[7] << 8), std::move(*bytes)});
  }
  // The hash below depends on the order of the images, so they are sorted by what they are and not
  // by their place in the group.
  std::sort(images.begin(), images.end(), [](const Image& a, const Image& b) {
    return std::tie(a.width, a.height, a.bits) < std::tie(b.width, b.height, b.bits);
  });
  char text[64];
  std::snprintf(text, sizeof text, "%zu images", images.size());
  std::string digest = text;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const Image& image : images) {
    std::snprintf(text, sizeof text, " %dx%dx%d", image.width, image.height, image.bits);
    digest += text;
    hash = Fnv1a(hash, image.bytes);
  }
  // For two images the result reads like "2 images 16x16x32 32x32x32" followed by 16 hex digits.
  // The ids stay out of it.
  std::snprintf(text, sizeof text, " %016llx", static_cast<unsigned long long>(hash));
  return digest + text;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  // The first call only measures and the second fills the string. Passing the length keeps the
  // terminator out of the result; empty text returned earlier because a length of 0 makes the call
  // fail.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// A string of the version information's first translation, or "" when it has none.
std::wstring VersionString(const std::vector<unsigned char>& info, const wchar_t* key) {
  struct Translation {
    WORD language, code_page;
  };
  // VerQueryValueW hands out pointers into info, so nothing is freed here and the result is copied
  // into a string before info can go.
  Translation* translations = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translations), &size) ||
      size < sizeof(Translation)) {
    return {};
  }
  // The strings are filed under language and code page in hex: 0x0409 and 0x04b0 with the key
  // CompanyName give \StringFileInfo\040904b0\CompanyName.
  wchar_t path[128];
  std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
                translations[0].code_page, key);
  wchar_t* value = nullptr;
  if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &size) ||
      value == nullptr) {
    return {};
  }
  return value;
}

// Prints as it goes, so a file that fails halfway still shows its name and the lines found up to
// then, followed by the reason.
bool Describe(const std::wstring& file) {
  std::printf("%s\n", Utf8(file).c_str());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<unsigned char> info(size);
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, info.data())) {
    std::printf("  no version information (error %lu)\n", GetLastError());
    return false;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) ||
      fixed_size < sizeof *fixed) {
    std::printf("  no fixed version information\n");
    return false;
  }
  std::printf("  company=%s\n", Utf8(VersionString(info, L"CompanyName")).c_str());
  std::printf("  product=%s\n", Utf8(VersionString(info, L"ProductName")).c_str());
  // Each 32-bit half packs two numbers, the high word first: 0x00020010 in the MS half prints as
  // 2.16.
  std::printf("  version=%u.%u.%u.%u\n", static_cast<unsigned>(HIWORD(fixed->dwProductVersionMS)),
              static_cast<unsigned>(LOWORD(fixed->dwProductVersionMS)),
              static_cast<unsigned>(HIWORD(fixed->dwProductVersionLS)),
              static_cast<unsigned>(LOWORD(fixed->dwProductVersionLS)));

  // Loaded as data only, so none of the file's code runs and a program built for another processor
  // can be read as well.
  const LoadedModule module(LoadLibraryExW(
      file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (module.get() == nullptr) {
    std::printf("  cannot load its resources (error %lu)\n", GetLastError());
    return false;
  }
  const auto icon = IconDigest(module.get());
  if (!icon) {
    std::printf("  no icon\n");
    // A file without a readable icon counts as a failure too and shows in the exit status.
    return false;
  }
  std::printf("  icon=%s\n", icon->c_str());
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: file_identity FILE...\n");
    return 2;
  }
  bool all_read = true;
  for (int index = 1; index < argc; ++index) {
    // Describe stands first so that it runs for each file; the other way round, && would skip all
    // files after the first failure.
    all_read = Describe(argv[index]) && all_read;
  }
  return all_read ? 0 : 1;
}
