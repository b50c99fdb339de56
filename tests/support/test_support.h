// Helpers shared by the tests: temporary directories, scoped current directory and environment,
// small file utilities.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallorex::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Changes the current directory for the scope.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& dir);
  ~ScopedCurrentDirectory();

 private:
  std::string previous_;
};

// Sets (or with a null value, unsets) an environment variable for the scope; TZ changes call
// tzset() both ways.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// The process under a locale with a decimal comma for the scope (LC_ALL, compiled into a
// temporary folder where the system has none), back to "C" after it. `active()` is false, and
// `why()` says why, where no such locale can be made or loaded here; `decimalComma()` tells
// whether the loaded locale does print a decimal comma, which a test asserts.
class ScopedDecimalCommaLocale {
 public:
  ScopedDecimalCommaLocale();
  ~ScopedDecimalCommaLocale();
  ScopedDecimalCommaLocale(const ScopedDecimalCommaLocale&) = delete;
  ScopedDecimalCommaLocale& operator=(const ScopedDecimalCommaLocale&) = delete;
  bool active() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  bool decimalComma() const { return decimalComma_; }

 private:
  TempDir locales_;
  ScopedEnv localePath_;
  std::string why_;
  bool decimalComma_ = false;
};

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteTextFile(const std::string& path, const std::string& text);
std::vector<std::uint8_t> ReadFile(const std::string& path);
std::string ReadTextFile(const std::string& path);
void FlipByte(const std::string& path, std::size_t offset);
void Truncate(const std::string& path, std::size_t length);

}  // namespace tallorex::test
