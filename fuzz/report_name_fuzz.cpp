// The proposed report file name carries battery 1's manufacturer name, which is whatever the
// pack sent. Whatever it is, the proposed path stays one plain file inside the save folder.
#include "formats/report_file.h"
#include "fuzz/fuzz_check.h"

#include <filesystem>
#include <string>

namespace {

void CheckStaysInFolder(const std::wstring& name, std::uint16_t serial, const std::tm& time) {
  const std::filesystem::path folder = "/save/folder";
  const std::wstring fileName = formats::ProposedReportFileName(name, serial, time);
  FUZZ_CHECK(fileName.size() == name.size() + std::wstring(L"Battery_XXXX_MMDDhhmm.log").size());
  FUZZ_CHECK(fileName.compare(0, 8, L"Battery_") == 0);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = fileName[8 + i];
    const auto code = static_cast<std::uint32_t>(c);
    FUZZ_CHECK(code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0x9F));
    FUZZ_CHECK(std::wstring_view(L"/\\:*?\"<>|").find(c) == std::wstring_view::npos);
    // Characters that can stand in a name are kept as they are.
    if (c != L'_') FUZZ_CHECK(c == name[i]);
  }

  const std::filesystem::path path = formats::ProposedReportPath(name, serial, time, folder);
  FUZZ_CHECK(path.parent_path() == folder);
  FUZZ_CHECK(path.lexically_normal().parent_path() == folder);
  const std::string last = path.filename().string();
  FUZZ_CHECK(last != "." && last != ".." && !last.empty());
  FUZZ_CHECK(last.find('/') == std::string::npos);
  FUZZ_CHECK(last.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const auto serial = input.Value<std::uint16_t>();
  std::tm time{};
  time.tm_mon = input.Value<std::uint8_t>() % 12;
  time.tm_mday = 1 + input.Value<std::uint8_t>() % 31;
  time.tm_hour = input.Value<std::uint8_t>() % 24;
  time.tm_min = input.Value<std::uint8_t>() % 60;
  const std::string_view rest = input.Rest();

  // As the battery sends it: one character per byte.
  CheckStaysInFolder(fuzz::Widen(rest), serial, time);
  // Any wide characters at all, four bytes each.
  std::wstring wide;
  for (std::size_t i = 0; i + 3 < rest.size(); i += 4) {
    std::uint32_t code = 0;
    std::memcpy(&code, rest.data() + i, 4);
    wide.push_back(static_cast<wchar_t>(code));
  }
  CheckStaysInFolder(wide, serial, time);
  return 0;
}
