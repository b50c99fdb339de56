// Implementation of the shared test helpers.
#include "tests/support/test_support.h"

#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tallorex::test {

namespace {

#ifdef _WIN32
// A new directory of a random name under the temporary folder (no mkdtemp there).
std::string MakeTemporaryDirectory() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    // Twelve hex digits hold the 48 random bits kept by the mask; with the 14-character prefix and
    // the terminator the name takes 27 of the 40 bytes.
    std::snprintf(name, sizeof name, "tallorex-test-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    // create_directory returns false for a directory that already exists, so one left by another
    // run is never shared; the loop draws another name.
    if (std::filesystem::create_directory(dir, ec)) return dir.generic_string();
  }
  throw std::runtime_error("cannot make a temporary directory");
}

// An empty value removes the variable on Windows, so null and "" both unset it here.
void SetVariable(const char* name, const char* value) { ::_putenv_s(name, value ? value : ""); }
#else
std::string MakeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tallorex-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the string holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void SetVariable(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}
#endif

}  // namespace

TempDir::TempDir() : path_(MakeTemporaryDirectory()) {}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away rights on the directory, which would block the removal. The
  // error_code overloads keep the destructor from throwing on file system errors.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The value is copied because changing the environment can invalidate the pointer from getenv.
  // The flag tells an unset variable from an empty one.
  if (const char* old = ::getenv(name)) {
    hadPrevious_ = true;
    previous_ = old;
  }
  SetVariable(name, value);
  // The C library keeps its own time zone state, which tzset reloads from TZ.
  if (name_ == "TZ") ::tzset();
}

ScopedEnv::~ScopedEnv() {
  SetVariable(name_.c_str(), hadPrevious_ ? previous_.c_str() : nullptr);
  if (name_ == "TZ") ::tzset();
}

// Compiles the locale into a temporary directory and points LOCPATH there, so setlocale can find
// it without a system-wide installation.
ScopedDecimalCommaLocale::ScopedDecimalCommaLocale()
    : localePath_("LOCPATH", locales_.path().c_str()) {
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + (locales_ / "de_DE.UTF-8") + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    why_ = "no localedef with de_DE sources";
  } else if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    why_ = "locale not loadable";
  } else {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Checks the effect and not just the load: 1.5 must print as "1,5".
    decimalComma_ = std::string(probe) == "1,5";
  }
}

// Returns to "C", the locale a program starts in, whatever was set before construction.
ScopedDecimalCommaLocale::~ScopedDecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test covers the open as well as
  // the write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteTextFile(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadTextFile(const std::string& path) {
  auto bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

void FlipByte(const std::string& path, std::size_t offset) {
  auto bytes = ReadFile(path);
  // Inverting all eight bits always changes the byte, for example 0x41 to 0xBE. An offset past the
  // end throws from at() before the file is rewritten.
  bytes.at(offset) ^= 0xFF;
  WriteFile(path, bytes);
}

void Truncate(const std::string& path, std::size_t length) {
  // A length beyond the current size extends the file with zeros instead.
  std::filesystem::resize_file(path, length);
}

}  // namespace tallorex::test
