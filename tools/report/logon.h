// The logon of tallorex-report on an installation that requires one: the user named on the
// command line, the password from a file or typed on the terminal without echo, checked as
// the desktop program checks it, rights to run Tallorex included.
#pragma once

#include <optional>
#include <string>

namespace tallorex {
class Installation;
}

namespace tallorex::cli {

struct LogonRequest {
  std::optional<std::string> user;
  std::optional<std::string> passwordFile;  // none: asked for on the terminal
};

// Empty when the run may go on (no logon required, or the user logged on and may run
// Tallorex); otherwise the one line saying why not. The users are those of the installation's
// password file at the configuration's logon path, their rights noted in its user rights. The
// password is wiped after the check and appears in no message.
std::string CheckLogon(Installation& installation, const LogonRequest& request);

}  // namespace tallorex::cli
