// A folder of its own for a benchmark's files, removed with everything in it when the benchmark
// ends.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace velto {

class TBenchDir {
 public:
  TBenchDir() {
    std::random_device rd;
    Dir = std::filesystem::temp_directory_path() / ("velto-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(Dir);
  }
  ~TBenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  TBenchDir(const TBenchDir&) = delete;
  TBenchDir& operator=(const TBenchDir&) = delete;
  std::string File(const std::string& Name) const { return (Dir / Name).string(); }

 private:
  std::filesystem::path Dir;
};

}  // namespace velto
