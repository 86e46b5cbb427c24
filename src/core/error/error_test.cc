/*
 * Pins down the texts, JSON forms and context rules that callers of the error types see. The code
 * tables are checked against the enum's numeric order, and the io factories against chosen errno
 * values and awkward paths. Diagnostic is tested both alone and through its conversion to
 * AppError. The last part defines small functions that return Result and Status, to show how the
 * propagation macros pass a failure up through several calls.
 */
#include "core/error/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "core/error/checked.h"
#include "core/error/result.h"
#include "testing/matchers.h"

namespace tarnwick::core::error {
namespace {

using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::IsOk;

TEST(ErrorCodeTest, TextsAndDebugNamesInDeclarationOrder) {
  const std::pair<const char*, const char*> expected[] = {
      {"cancelled", "Cancelled"},
      {"invalid_project", "InvalidProject"},
      {"project_unavailable", "ProjectUnavailable"},
      {"ticket_not_found", "TicketNotFound"},
      {"parse_failed", "ParseFailed"},
      {"unsupported_version", "UnsupportedVersion"},
      {"conflict", "Conflict"},
      {"permission_denied", "PermissionDenied"},
      {"io", "Io"},
      {"internal", "Internal"},
      {"too_large", "TooLarge"},
      {"unsupported_media_type", "UnsupportedMediaType"},
      {"not_found", "NotFound"},
  };
  // The index doubles as the enum value, so expected must list the codes in declaration order, and
  // the bound and the list have to grow together with the enum.
  for (int i = 0; i < 13; ++i) {
    const auto code = static_cast<ErrorCode>(i);
    EXPECT_EQ(to_string(code), expected[i].first);
    EXPECT_EQ(debug_name(code), expected[i].second);
    EXPECT_EQ(parse_error_code(expected[i].first), code);
  }
  // A debug name is not a code text; the comparison is case sensitive.
  EXPECT_EQ(parse_error_code("Conflict"), std::nullopt);
}

TEST(AppErrorTest, JsonFormsOmitEmptyContextAndKeepKeyOrders) {
  AppError plain(ErrorCode::kConflict, "Changed.", true);
  // Without a context both forms give the same string, because code, message, recoverable is
  // already alphabetical. Only the next case, with a context, tells them apart.
  EXPECT_EQ(plain.to_json().dump(), R"({"code":"conflict","message":"Changed.","recoverable":true})");
  EXPECT_EQ(plain.to_sorted_json().dump(), R"({"code":"conflict","message":"Changed.","recoverable":true})");

  // path is added before line, yet both forms print line first, since the context map sorts its
  // keys.
  AppError with = AppError(ErrorCode::kIo, "Broke.", false).with_context("path", "/p").with_context("line", "3");
  EXPECT_EQ(with.to_json().dump(),
            R"({"code":"io","message":"Broke.","recoverable":false,"context":{"line":"3","path":"/p"}})");
  EXPECT_EQ(with.to_sorted_json().dump(),
            R"({"code":"io","context":{"line":"3","path":"/p"},"message":"Broke.","recoverable":false})");
}

TEST(AppErrorTest, ContextOperations) {
  // b is set twice: the second call replaces "1" with "3" and adds no entry, so the size is 2.
  AppError error = AppError::internal("x").with_context("b", "1").with_context("a", "2").with_context("b", "3");
  ASSERT_EQ(error.context().size(), 2u);
  EXPECT_EQ(error.context().begin()->first, "a");
  EXPECT_THAT(error, HasContext("b", "3"));
  error.with_context_if_absent("b", "4").with_context_if_absent("c", "5");
  EXPECT_THAT(error, HasContext("b", "3"));
  EXPECT_THAT(error, HasContext("c", "5"));
  // Byte order, a prefix before the longer key.
  AppError order = AppError::internal("x").with_context("ab", "").with_context("a", "").with_context("B", "");
  std::vector<std::string> keys;
  for (const auto& [k, v] : order.context()) keys.push_back(k);
  // Uppercase B is byte 66 and a is 97, so B comes first.
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab"}));
}

TEST(AppErrorTest, DebugForm) {
  AppError error = AppError::parse_failed("bad \"x\"").with_context("line", "2");
  EXPECT_EQ(error.debug(),
            R"(AppError { code: ParseFailed, message: "bad \"x\"", recoverable: true, context: {"line": "2"} })");
  EXPECT_EQ(error.display(), "bad \"x\"");
}

struct IoCase {
  int errno_value;
  ErrorCode code;
  const char* cause;  // nullptr: no cause key
  const char* sentence;
};

TEST(AppErrorTest, IoMapsErrnoByName) {
  // EROFS and EDQUOT have no branch of their own and fall back to the system text without a cause.
  // The numbers 30 and 122 in their sentences are the Linux errno values.
  const IoCase cases[] = {
      {ENOENT, ErrorCode::kIo, "missing", "It is no longer where Tarnwick expected to find it."},
      {EACCES, ErrorCode::kPermissionDenied, "readOnly", "The file or the folder it is in is read-only."},
      {EPERM, ErrorCode::kPermissionDenied, "readOnly", "The file or the folder it is in is read-only."},
      {ENOSPC, ErrorCode::kIo, "noSpace", "The volume it is on has no space left."},
      {EROFS, ErrorCode::kIo, nullptr, "Read-only file system (os error 30)."},
      {EDQUOT, ErrorCode::kIo, nullptr, "Disk quota exceeded (os error 122)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errno_value);
    AppError error = AppError::io_errno("Saving ticket", "/p/TW-1a/ticket.md", c.errno_value);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_TRUE(error.recoverable());
    EXPECT_EQ(error.message(), std::string("Saving ticket failed for ticket.md. ") + c.sentence);
    EXPECT_THAT(error, HasContext("path", "/p/TW-1a/ticket.md"));
    EXPECT_THAT(error, HasContext("fileName", "ticket.md"));
    EXPECT_THAT(error, HasContext("systemError", system_error_text(c.errno_value)));
    // A missing key is checked as null, which an empty cause would not satisfy.
    if (c.cause) {
      EXPECT_THAT(error, HasContext("cause", c.cause));
    } else {
      EXPECT_EQ(error.context_value("cause"), nullptr);
    }
  }
  EXPECT_EQ(system_error_text(ENOSPC), "No space left on device (os error 28)");
}

// A read refused for permission is not about writing: it says the file
// cannot be read; every other cause reads as io's.
TEST(AppErrorTest, IoReadingSaysAFileItMayNotReadCannotBeRead) {
  // Both permission errnos must give the reading sentence and cause, where io would say read-only.
  for (int errno_value : {EACCES, EPERM}) {
    SCOPED_TRACE(errno_value);
    AppError error = AppError::io_reading("Reading ticket", "/p/TW-1a/ticket.md",
                                          std::error_code(errno_value, std::system_category()));
    EXPECT_EQ(error.code(), ErrorCode::kPermissionDenied);
    EXPECT_TRUE(error.recoverable());
    EXPECT_EQ(error.message(), "Reading ticket failed for ticket.md. The file or the folder it is in cannot be read.");
    EXPECT_THAT(error, HasContext("cause", "unreadable"));
    EXPECT_THAT(error, HasContext("systemError", system_error_text(errno_value)));
  }
  for (int errno_value : {ENOENT, ENOSPC, EIO}) {
    SCOPED_TRACE(errno_value);
    const std::error_code error(errno_value, std::system_category());
    // Equality compares code, message, recoverable and the whole context, so one check covers
    // everything the two factories produce. EIO takes the fallback branch; the other two have
    // causes that do not depend on reading.
    EXPECT_EQ(AppError::io_reading("Reading ticket", "/p/ticket.md", error),
              AppError::io("Reading ticket", "/p/ticket.md", error));
  }
}

TEST(AppErrorTest, SystemErrorTextOfAnErrorCodeNamesTheNumberOnlyForOperatingSystemErrors) {
  EXPECT_EQ(system_error_text(std::error_code(EACCES, std::system_category())), "Permission denied (os error 13)");
  // A code made from std::errc has the generic category, which must get the same os error form as
  // the system one.
  EXPECT_EQ(system_error_text(std::make_error_code(std::errc::no_such_file_or_directory)),
            "No such file or directory (os error 2)");
  // The future category is neither system nor generic, so its text has to come back without an os
  // error number.
  const std::error_code other = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(system_error_text(other), other.message());
}

TEST(AppErrorTest, IoFileNameFallsBackToWholePath) {
  // The path with byte 0xFF has a last component that is not UTF-8, so the name becomes the whole
  // path, the bad byte replaced by EF BF BD, the replacement character. "/a/b/." and "/a/b/" both
  // reduce to "b", while "/a/.." stays whole because ".." is not a file name.
  struct Case {
    std::string path;
    std::string file_name;
  } cases[] = {
      {"/", "/"},
      {"/a/..", "/a/.."},
      {"/a/b\xff.md", "/a/b\xEF\xBF\xBD.md"},
      {"relative.md", "relative.md"},
      {"/a/b/.", "b"},
      {"/a/b/", "b"},
      {".", "."},
  };
  for (const auto& c : cases) {
    AppError error = AppError::io_errno("Reading", c.path, ENOENT);
    EXPECT_THAT(error, HasContext("fileName", c.file_name)) << c.path;
    // Position 0 means the message starts with this text; the cause sentence after it is covered
    // by the errno table above.
    EXPECT_EQ(error.message().find("Reading failed for " + c.file_name + ". "), 0u);
  }
}

TEST(DiagnosticTest, ConversionAndDisplay) {
  Diagnostic no_line{ErrorCode::kParseFailed, "title must not be empty", std::nullopt};
  AppError a = no_line.to_app_error();
  EXPECT_EQ(a.code(), ErrorCode::kParseFailed);
  EXPECT_TRUE(a.recoverable());
  EXPECT_TRUE(a.context().empty());
  EXPECT_EQ(no_line.display(), "title must not be empty");

  Diagnostic with_line{ErrorCode::kParseFailed, "bad", 7};
  // with_line is an lvalue, so the copying overload runs and the message is still there for the
  // checks that follow.
  EXPECT_THAT(with_line.to_app_error(), HasContext("line", "7"));
  EXPECT_EQ(with_line.to_app_error().message(), "bad");
  EXPECT_EQ(with_line.display(), "bad (line 7)");
  EXPECT_EQ(with_line.to_json().dump(), R"({"code":"parse_failed","message":"bad","line":7})");
  EXPECT_EQ(no_line.to_json().dump(), R"({"code":"parse_failed","message":"title must not be empty"})");

  Diagnostic newer{ErrorCode::kUnsupportedVersion, "newer", std::nullopt};
  // unsupported_version is the one code whose conversion gives an error that is not recoverable.
  EXPECT_FALSE(newer.to_app_error().recoverable());

  Diagnostic subset = Diagnostic::subset("a merge key", 4);
  EXPECT_EQ(subset.message, "Frontmatter uses YAML outside the constrained subset: a merge key");
  EXPECT_EQ(subset.line, 4u);
}

// HasDiagnostic takes the message as an exact text or a matcher, and holds
// the code and the line to exactly what it is given.
TEST(DiagnosticTest, HasDiagnosticMatchesTheMessageAndNothingLooser) {
  using ::tarnwick::testing::HasDiagnostic;
  using ::testing::HasSubstr;
  using ::testing::Not;
  const Checked<int> refused = Diagnostic{ErrorCode::kParseFailed, "title must not be empty", 3};
  EXPECT_THAT(refused, HasDiagnostic(ErrorCode::kParseFailed, "title must not be empty", 3));
  EXPECT_THAT(refused, HasDiagnostic(ErrorCode::kParseFailed, HasSubstr("not be empty"), 3));
  // A plain string must equal the whole message; a prefix of it does not match.
  EXPECT_THAT(refused, Not(HasDiagnostic(ErrorCode::kParseFailed, "title must not be", 3)));
  EXPECT_THAT(refused, Not(HasDiagnostic(ErrorCode::kParseFailed, HasSubstr("is empty"), 3)));
  EXPECT_THAT(refused, Not(HasDiagnostic(ErrorCode::kUnsupportedVersion, HasSubstr("empty"), 3)));
  // nullopt demands a finding without a line. It does not mean that any line will do.
  EXPECT_THAT(refused, Not(HasDiagnostic(ErrorCode::kParseFailed, HasSubstr("empty"), std::nullopt)));
  // HasSubstr("") accepts every message, so this can fail to match only because the Checked holds
  // a value and no finding.
  EXPECT_THAT(Checked<int>(1), Not(HasDiagnostic(ErrorCode::kParseFailed, HasSubstr(""), std::nullopt)));
}

Result<int> half(int x) {
  // Compared with 0 and not 1, because the remainder of a negative odd number is -1 in C++.
  if (x % 2 != 0) return AppError::parse_failed("odd");
  return x / 2;
}

// Uses the macro once with a declaration and once with an existing variable. quarter(8) halves to
// 4 and then 2; quarter(6) halves to 3, and the second call returns the odd error from here.
Result<int> quarter(int x) {
  TW_ASSIGN_OR_RETURN(int h, half(x));
  TW_ASSIGN_OR_RETURN(h, half(h));
  return h;
}

// Discards the value of half and hands on only its error, which passes from a Result<int> into a
// Status.
Status check_even(int x) {
  TW_RETURN_IF_ERROR(half(x));
  return {};
}

TEST(ResultTest, MacrosPropagate) {
  EXPECT_THAT(quarter(8), IsOk());
  EXPECT_EQ(*quarter(8), 2);
  EXPECT_THAT(quarter(6), HasCode(ErrorCode::kParseFailed));
  EXPECT_THAT(check_even(3), HasCode(ErrorCode::kParseFailed));
  EXPECT_THAT(check_even(4), IsOk());
  // Holds a value, so value_or must ignore its fallback.
  Result<std::string> text = std::string("x");
  EXPECT_EQ(text.value_or("y"), "x");
}

}  // namespace
}  // namespace tarnwick::core::error
