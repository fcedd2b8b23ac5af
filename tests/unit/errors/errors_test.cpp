/*
 * Checks the texts and lookups of the error types and how they build on each other. An HTTPError
 * holds a code, name, description and optional extra values; an rpcError wraps one, or makes one
 * from a plain error, and adds a request id. readableErrorMsg swaps known texts for a sentence
 * meant for users, and the rpcError texts rely on it when there is no description of their own to
 * show. Command line errors are a separate kind, told apart by their numeric code.
 */
#include <gtest/gtest.h>

#include "errors/cli_error.h"
#include "errors/http_error.h"
#include "errors/readable.h"
#include "errors/rpc_error.h"

namespace morva::errors {
namespace {

TEST(HTTPError, TextQuotesNameAndDescription) {
  // Quotes, tabs and newlines come out escaped, so the text stays on one line whatever the
  // description holds.
  HTTPError plain(404, "NotFound", "vexa \"demo\"\tis gone\n");
  EXPECT_EQ(plain.Error(), R"(Err: "NotFound" Desc: "vexa \"demo\"\tis gone\n" Code: 404)");
  EXPECT_EQ(HTTPError(502, "", "").Error(), R"(Err: "" Desc: "" Code: 502)");
}

TEST(HTTPError, TextShowsAnAttachedExtraMapEvenWhenEmpty) {
  // The empty braces still count as an attached map, so "Extra: map[]" appears; leaving the
  // argument out drops that part entirely.
  EXPECT_EQ(HTTPError(400, "InvalidArgs", "d", {}).Error(),
            R"(Err: "InvalidArgs" Desc: "d" Code: 400 Extra: map[])");
  // Covers the value kinds that print in a special way: null becomes <nil>, a list is separated by
  // spaces, and 1e6 becomes 1e+06.
  ExtraMap extra{{"field", "name"},
                 {"limits", Value::List{1, 2.5, true, nullptr}},
                 {"nested", Value::Map{{"n", 1e6}}}};
  EXPECT_EQ(HTTPError(400, "InvalidArgs", "d", extra).Error(),
            R"(Err: "InvalidArgs" Desc: "d" Code: 400 Extra: )"
            "map[field:name limits:[1 2.5 true <nil>] nested:map[n:1e+06]]");
}

TEST(HTTPError, ExtraIsACopy) {
  HTTPError none(500, "x", "");
  EXPECT_TRUE(none.Extra().empty());
  EXPECT_FALSE(none.HasExtra());

  HTTPError with(500, "x", "", {{"a", 1}});
  // Adding and changing keys in the returned map must not reach the error it came from.
  ExtraMap copy = with.Extra();
  copy["b"] = 2;
  copy["a"] = "changed";
  EXPECT_EQ(with.Extra(), (ExtraMap{{"a", 1}}));
}

TEST(HTTPError, NamedValuesAndPredicatesMatchByNameOnly) {
  struct Case {
    const Error& err;
    int32_t code;
    const char* name;
    bool (HTTPError::*is)() const;
  } cases[] = {
      {ErrInvalidArgs, 400, "InvalidArgs", &HTTPError::IsInvalidArgs},
      {ErrUnauthorized, 401, "Unauthorized", &HTTPError::IsUnauthorized},
      {ErrForbidden, 403, "Forbidden", &HTTPError::IsForbidden},
      {ErrNotFound, 404, "NotFound", &HTTPError::IsNotFound},
      {ErrConflict, 409, "Conflict", &HTTPError::IsConflict},
      {ErrInternalError, 500, "InternalError", &HTTPError::IsInternalError},
  };
  for (const auto& c : cases) {
    const auto* http = c.err.As<HTTPError>();
    ASSERT_NE(http, nullptr) << c.name;
    EXPECT_EQ(http->Code(), c.code);
    EXPECT_EQ(http->Err(), c.name);
    EXPECT_FALSE(http->HasExtra());
    // Tries each predicate on each named error, 36 pairs in all. The addresses are equal only when
    // both loops stand on the same row, and only there may the predicate hold.
    for (const auto& other : cases) EXPECT_EQ((http->*other.is)(), &other == &c) << c.name;
    // Another code with the same name still matches; a differently cased name does not.
    EXPECT_TRUE((HTTPError(299, c.name, "").*c.is)());
    std::string lower = c.name;
    // Lowers the first letter by its ASCII distance, so "NotFound" becomes "notFound". This relies
    // on the names in the table starting with a capital.
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    EXPECT_FALSE((HTTPError(c.code, lower, "").*c.is)());
  }
  EXPECT_EQ(ErrNotFound.Text(), R"(Err: "NotFound" Desc: "Resource is not found." Code: 404)");
}

TEST(VexaCliError, RejectedKeysCarryTheRequestIdEvenWhenEmpty) {
  EXPECT_EQ(newVexaCliError(ErrCodeInvalidKeys, "Invalid ak sk", "LBoAAAAAFnsNEtEU").Text(),
            "Invalid ak sk (Request ID: LBoAAAAAFnsNEtEU)");
  // Without an id the suffix stays and its value is empty, so the user sees that none was
  // received.
  EXPECT_EQ(newVexaCliError(-2, "Invalid ak sk").Text(), "Invalid ak sk (Request ID: )");
  // Other kinds show the message alone, whatever id they hold.
  EXPECT_EQ(newVexaCliError(-4, "Please login", "id").Text(), "Please login");
  EXPECT_EQ(newVexaCliError(-3, "").Text(), "");
}

TEST(VexaCliError, UsageErrorsAreRecognised) {
  EXPECT_TRUE(isUsageError(newVexaCliError(ErrCodeUsage, "")));
  EXPECT_FALSE(isUsageError(newVexaCliError(ErrCodeLocalResource, "x")));
  // The code decides, not the text: a plain error that reads "usage" is not a usage error.
  EXPECT_FALSE(isUsageError(NewError("usage")));
  EXPECT_FALSE(isUsageError(Error()));
}

// A known text matches anywhere in the message and replaces the whole of it: "token: bad token
// given" becomes the login sentence. Case and spacing have to agree, so "bad  token" with two
// spaces passes through unchanged.
TEST(ReadableErrorMsg, ReplacesKnownTextsOnly) {
  const std::string login = "Please login with access key/secret key first.";
  const std::string timeout = "Your request was timeout, please check your network and try again";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"unauthorized", login},
      {"token: bad token given", login},
      {"Get /v1/vexas: 504 Gateway Timeout", timeout},
      {"Unauthorized", "Unauthorized"},
      {"gateway timeout", "gateway timeout"},
      {"bad  token", "bad  token"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(readableErrorMsg(c.in), c.out) << c.in;
  EXPECT_EQ(errorList().size(), 2u);
}

TEST(RpcError, KeepsAnHTTPErrorAndAddsTheRequestId) {
  HTTPError http(404, "NotFound", "no such vexa", {{"k", "v"}});
  Error err = newRPCErrorWithReqid(MakeError<HTTPError>(http), "REQ1");
  const auto* rpc = err.As<rpcError>();
  ASSERT_NE(rpc, nullptr);
  EXPECT_EQ(err.Text(), "Error NotFound: no such vexa (Request ID: REQ1)");
  EXPECT_EQ(rpc->Code(), 404);
  // The description stays as it was given; the name and request id are added only in the full
  // text.
  EXPECT_EQ(rpc->Desc(), "no such vexa");
  EXPECT_EQ(rpc->Extra(), http.Extra());
  EXPECT_EQ(rpc->reqID(), "REQ1");
  EXPECT_TRUE(rpc->IsNotFound());
  EXPECT_FALSE(rpc->IsConflict());
  // Both kinds answer through the shared view; an rpcError is not an HTTPError.
  ASSERT_NE(err.As<IHTTPError>(), nullptr);
  EXPECT_EQ(err.As<IHTTPError>()->Err(), "NotFound");
  EXPECT_EQ(err.As<HTTPError>(), nullptr);
}

// An empty description is filled from the name by way of the readable sentences, so "unauthorized"
// yields the login text. When both are empty, nothing stands between the colon and the suffix,
// which leaves two spaces.
TEST(RpcError, Texts) {
  const char* login = "Please login with access key/secret key first.";
  struct Case {
    Error in;
    std::string out;
  } cases[] = {
      // A description is shown as it is and never replaced.
      {NewHTTPError(401, "unauthorized", "keys expired"),
       "Error unauthorized: keys expired (Request ID: R)"},
      {NewHTTPError(401, "unauthorized", ""),
       std::string("Error unauthorized: ") + login + " (Request ID: R)"},
      {NewHTTPError(502, "", ""), "Error :  (Request ID: R)"},
      // Any other error becomes its own text twice, or the readable sentence.
      {NewError("dial tcp: connection refused"),
       "Error dial tcp: connection refused: dial tcp: connection refused (Request ID: R)"},
      {NewError("504 Gateway Timeout"),
       "Error 504 Gateway Timeout: Your request was timeout, please check your network and try "
       "again (Request ID: R)"},
  };
  for (const auto& c : cases) EXPECT_EQ(newRPCErrorWithReqid(c.in, "R").Text(), c.out);

  const Error err = newRPCErrorWithReqid(NewError("boom"), "");
  const auto* wrapped = err.As<rpcError>();
  ASSERT_NE(wrapped, nullptr);
  // A plain error has no status of its own and is given 500.
  EXPECT_EQ(wrapped->Code(), 500);
  EXPECT_FALSE(wrapped->http().HasExtra());
  // Wrapping no error gives an empty text, without a request id suffix.
  EXPECT_EQ(newRPCErrorWithReqid(Error(), "R").Text(), "");
}

}  // namespace
}  // namespace morva::errors
