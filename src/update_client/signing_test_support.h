// Fixtures of the update client's tests: minisign key pairs made in memory
// (minisign_keys_test_support.h) or, where the program's own files matter,
// with the minisign program; signatures of given bytes, Base64, and release
// manifests.
#ifndef TARNWICK_UPDATE_CLIENT_SIGNING_TEST_SUPPORT_H_
#define TARNWICK_UPDATE_CLIENT_SIGNING_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/json.h"
#include "testing/temp_dir.h"
#include "update_client/manifest.h"
#include "update_client/minisign_keys_test_support.h"

namespace tarnwick::update_client::test_support {

inline int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()); }

// A key pair without a password, made by the minisign program in a folder of
// its own: for what must hold of the program's own files (the release
// script signs with it). Every other test signs in memory (MinisignKeys).
class MinisignProgramKeys {
 public:
  MinisignProgramKeys() {
    EXPECT_EQ(run("minisign -G -W -p '" + public_file().string() + "' -s '" + secret_file().string() + "'"), 0)
        << "is minisign installed?";
  }
  std::filesystem::path public_file() const { return folder_ / "key.pub"; }
  std::filesystem::path secret_file() const { return folder_ / "key.sec"; }
  // The form the application is configured with.
  std::string public_key_base64() const { return base64(testing::read_file(public_file())); }

  // The signature file minisign writes for `bytes`; `legacy` signs the bytes
  // themselves ("Ed") rather than their hash ("ED").
  std::string sign(std::string_view bytes, const std::string& trusted_comment, bool legacy = false) const {
    testing::write_file(folder_ / "signed", bytes);
    std::filesystem::remove(folder_ / "signed.minisig");
    EXPECT_EQ(run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + secret_file().string() + "' -m '" +
                  (folder_ / "signed").string() + "' -t '" + trusted_comment + "'"),
              0);
    return testing::read_file(folder_ / "signed.minisig");
  }

 private:
  testing::TempDir folder_;
};

// A manifest of `version` with one platform entry.
inline std::string manifest_json(const std::string& version, const std::string& url, const std::string& signature,
                                 const std::string& platform = platform_key()) {
  support::OrderedJson manifest = {{"version", version},
                                   {"notes", "Fixes"},
                                   {"pub_date", "2026-03-01T12:00:00Z"},
                                   {"platforms", {{platform, {{"url", url}, {"signature", signature}}}}}};
  return support::dump_json(manifest);
}

}  // namespace tarnwick::update_client::test_support

#endif  // TARNWICK_UPDATE_CLIENT_SIGNING_TEST_SUPPORT_H_
