// The command line's logon: the password read without echo and wiped, the desktop program's
// checks and messages.
#include "tools/report/logon.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string_view>

#include "core/config/password_file.h"
#include "core/config/system_config.h"
#include "core/config/user_rights.h"
#include "core/config/word_file.h"
#include "core/datastore/guarded_file.h"
#include "core/installation/installation.h"

namespace tallorex::cli {
namespace {

// The texts of the desktop program's refusal: lacking rights to run Tallorex.
constexpr int kNoRightsText = 747;
// A password longer than the password file can hold is no password of it; a line this long is
// not read further.
constexpr std::size_t kMaxPasswordLine = 1024;

// Reads one line from `fd` into `line` without its line end; false when nothing could be read.
bool ReadSecretLine(int fd, SecretText& line) {
  // The full capacity is reserved before the first character and the loop stops at that size, so
  // push_back does not reallocate. A reallocation would leave part of the password in freed
  // memory, out of reach of the wipe below.
  std::string text;
  text.reserve(kMaxPasswordLine);
  char c = 0;
  bool any = false;
  while (text.size() < kMaxPasswordLine) {
#ifdef _WIN32
    const int n = ::_read(fd, &c, 1);
#else
    const ssize_t n = ::read(fd, &c, 1);
#endif
    // A signal that interrupts the wait is no end of input, so the read is tried again. End of
    // input or another error keeps what has come so far, so a file without a final line end still
    // gives its password.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Set before the line end is tested: a blank line counts as read and gives an empty password,
    // which CheckLogon answers with "no password given", while a file of no bytes counts as
    // unreadable.
    any = true;
    if (c == '\n') break;
    text.push_back(c);
  }
  c = 0;
  // The Windows opens are binary, so a CR LF line end arrives whole: abc CR LF is collected as abc
  // CR, and the one CR is dropped here.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  line = SecretText(text);
  SecureWipe(text);
  return any;
}

// The password from the file's first line.
bool PasswordFromFile(const std::string& path, SecretText& password) {
#ifdef _WIN32
  const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return false;
  const bool read = ReadSecretLine(fd, password);
  ::_close(fd);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ReadSecretLine(fd, password);
  ::close(fd);
#endif
  return read;
}

// The password typed on the controlling terminal (the console on Windows), not echoed.
#ifdef _WIN32
bool PasswordFromTerminal(const std::string& user, SecretText& password) {
  // The console is opened by name, so the question still works when standard input or output is
  // redirected.
  HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return false;
  DWORD saved = 0;
  HANDLE output = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  const std::string prompt = "Password for " + user + ": ";
  DWORD written = 0;
  bool read = false;
  // The order matters: the mode is saved first and echo goes off last, so a failure in an earlier
  // step leaves the console as it was found. Line input makes the read wait for Enter.
  if (::GetConsoleMode(input, &saved) && output != INVALID_HANDLE_VALUE &&
      ::WriteConsoleA(output, prompt.data(), static_cast<DWORD>(prompt.size()), &written,
                      nullptr) &&
      ::SetConsoleMode(input, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                                  ENABLE_LINE_INPUT)) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(input), _O_RDONLY | _O_BINARY);
    if (fd >= 0) {
      read = ReadSecretLine(fd, password);
      ::SetConsoleMode(input, saved);
      ::WriteConsoleA(output, "\n", 1, &written, nullptr);
      ::_close(fd);  // closes the console input too
      // Closing the descriptor closed the handle it had taken over; marking it invalid keeps the
      // CloseHandle below from closing it twice.
      input = INVALID_HANDLE_VALUE;
    } else {
      ::SetConsoleMode(input, saved);
    }
  }
  if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
  return read;
}
#else
bool PasswordFromTerminal(const std::string& user, SecretText& password) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  termios saved{};
  if (::tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return false;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON;
  const std::string prompt = "Password for " + user + ": ";
  // TCSAFLUSH discards keys typed before the switch, so they are not taken as the password. On
  // failure nothing is read, since the typing could be echoed.
  if (::write(tty, prompt.data(), prompt.size()) < 0 ||
      ::tcsetattr(tty, TCSAFLUSH, &quiet) != 0) {
    ::close(tty);
    return false;
  }
  const bool read = ReadSecretLine(tty, password);
  ::tcsetattr(tty, TCSAFLUSH, &saved);
  (void)!::write(tty, "\n", 1);
  ::close(tty);
  return read;
}
#endif

std::string Refused(const std::string& user, const std::string& why) {
  return "logon as '" + EchoText(user, 40) + "' refused: " + why;
}

}  // namespace

std::string CheckLogon(Installation& installation, const LogonRequest& request) {
  if (!installation.LogonRequired()) return {};
  const WordFile& words = installation.words();
  const std::string logonPath = installation.config().Record().logonPath();
  if (!request.user)
    return "this installation requires a logon: give --user NAME (the password is asked for, or "
           "read with --password-file FILE)";
  const std::string& user = *request.user;
  SecretText password;
  // A password file that cannot be read ends the logon without falling back to the terminal, so an
  // unattended run does not stop to wait for typing.
  if (request.passwordFile) {
    if (!PasswordFromFile(*request.passwordFile, password))
      return Refused(user, "cannot read the password file '" + EchoText(*request.passwordFile) + "'");
  } else if (!PasswordFromTerminal(user, password)) {
    return Refused(user, "no terminal to ask for the password on: give --password-file FILE");
  }
  if (password.empty()) return Refused(user, "no password given");

  UserRights& rights = installation.rights();
  rights.SetLogonRequired(true);
  const LogonOutcome outcome = TryLogon(rights, logonPath, user, password.view());
  password.Clear();
  if (outcome.result != LogonResult::kLoggedOn) {
    // Item 0 means the outcome has no message of its own; then, or when the word files lack the
    // item, the fixed text is used.
    const int item = LogonMessageItem(outcome.result);
    return Refused(user, item != 0 && words.HasItem(item) ? words.GetItem(item)
                                                          : std::string("unknown user or wrong password"));
  }
  // A right password is not enough: the rights number found by the logon must also allow the
  // program to start.
  if (!MayStartTallorex(rights, logonPath, outcome.rightsNumber))
    return Refused(user, words.HasItem(kNoRightsText) ? words.GetItem(kNoRightsText)
                                                      : std::string("no rights to run Tallorex"));
  return {};
}

}  // namespace tallorex::cli
