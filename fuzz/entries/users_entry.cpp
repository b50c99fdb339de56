// Fuzz entry of the users files: the password file with its two record layouts, the user lookup
// and logon check over it, the rights profile of this program and the suite's database list.
#include <string>
#include <vector>

#include "core/config/password_file.h"
#include "core/config/password_format.h"
#include "core/config/user_rights.h"
#include "core/datastore/guarded_file.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {

// Parts: zentar.pwd, tallorex.prf, zentar.dbs, then the user name and the password tried.
int RunUsers(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  const std::vector<ByteSpan> parts = SplitParts(input);
  auto text = [&](std::size_t i, const char* otherwise) {
    return i < parts.size() ? std::string(parts[i].begin(), parts[i].end())
                            : std::string(otherwise);
  };
  ws.Write("logon/" + std::string(password_layout::kFileName), parts[0]);
  if (parts.size() > 1) ws.Write("logon/tallorex.prf", parts[1]);
  if (parts.size() > 2)
    ws.Write("logon/" + std::string(rights_layout::kDatabaseListFileName), parts[2]);
  const std::string logonPath = ws / "logon";

  const PasswordFileContents decoded = DecodePasswordFile(parts[0]);
  const PasswordFileContents read =
      ReadPasswordFile(logonPath + "/" + std::string(password_layout::kFileName));
  TALLOREX_FUZZ_CHECK(decoded.status == read.status);
  TALLOREX_FUZZ_CHECK(decoded.records.size() == read.records.size());
  TALLOREX_FUZZ_CHECK(decoded.records.size() <= parts[0].size() / 100 + 1);
  for (const PasswordRecord& record : decoded.records) {
    record.userName();
    record.passwordText();
    if (record.IsOlderLayout()) ConvertOlderLayout(record);
  }
  if (decoded.status == PasswordFileStatus::kRead) {
    // The writer gives back the header and the records the reader took.
    const PasswordFileContents again =
        DecodePasswordFile(EncodePasswordFile(decoded.logonFlag, decoded.records));
    TALLOREX_FUZZ_CHECK(again.status == PasswordFileStatus::kRead);
    TALLOREX_FUZZ_CHECK(again.logonFlag == decoded.logonFlag);
    TALLOREX_FUZZ_CHECK(again.records.size() == decoded.records.size());
    for (std::size_t i = 0; i < again.records.size(); ++i)
      TALLOREX_FUZZ_CHECK(again.records[i].bytes() == decoded.records[i].bytes());
  }

  const std::string name = text(3, "engineer");
  const std::string password = text(4, "secret");
  FindUser(logonPath, name);
  LogonRequired(logonPath);
  UserRights rights;
  TryLogon(rights, logonPath, name, password);
  MayStartTallorex(rights, logonPath, rights.companionRecord().IsZero() ? 1 : 2);
  rights.LoadSuiteDatabases(logonPath);
  for (int index : {-1, 0, 1, 999, 1000}) rights.Right(11, index);
  return 0;
}

}  // namespace tallorex::fuzz
