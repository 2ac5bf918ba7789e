// Feeds KEY=VALUE lines to the options parser: every input either sets an option or is refused with
// an EOptionError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <velto/option_setter.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view input(reinterpret_cast<const char*>(Data), Size);
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    std::size_t eq = line.find('=');
    try {
      velto::SetOption(line.substr(0, eq), eq == std::string_view::npos ? "" : line.substr(eq + 1));
    } catch (const velto::EOptionError&) {
    }
  }
  return 0;
}
