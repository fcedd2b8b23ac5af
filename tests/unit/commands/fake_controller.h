// A controller client of the tests' own: it notes every operation a
// command calls, with its arguments, and answers with the JSON text or the
// error the test gave for that operation (an empty answer otherwise).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "commands/commands.h"
#include "json/codec.h"
#include "records/query.h"
#include "session/api_client.h"
#include "unit/docker/fake_transport.h"
#include "unit/session/test_invocation.h"
#include "xlog/xlog.h"

namespace morva::commands::testing {

class FakeController final : public apiClient {
 public:
  // By operation name ("GetVexas"): the JSON text of the answer, or the
  // error it fails with.
  std::map<std::string, std::string> answers;
  // Answers given one per call, in turn, before those of answers.
  mutable std::map<std::string, std::vector<std::string>> sequences;
  std::map<std::string, Error> failures;
  // One line per call: the operation's name, then its arguments separated
  // by blanks; an argument record as its JSON text or its query.
  mutable std::vector<std::string> calls;

  // Each operation notes its call and answers from the maps above.
#define MORVA_API_OPERATION(result, name, params, args) \
  result name MORVA_API_PARAMS params const override {  \
    (void)ctx;                                          \
    return reply<result>(#name, forms args);            \
  }
#include "api/operations.def"
#undef MORVA_API_OPERATION

 private:
  template <class T>
  static std::string form(const T& args) {
    if constexpr (api::QueryRecord<T>) {
      std::string query;
      for (const auto& [key, value] : api::QueryPairs(args)) {
        if (!query.empty()) query += '&';
        query += std::string(key) + "=" + std::string(value);
      }
      return query;
    } else {
      return json::Marshal(args);
    }
  }

  template <class... Args>
  static std::vector<std::string> forms(const Args&... args) {
    return {argumentForm(args)...};
  }
  static std::string argumentForm(const std::string& text) {
    return text;
  }
  static std::string argumentForm(int32_t n) {
    return std::to_string(n);
  }
  template <class T>
  static std::string argumentForm(const T& record) {
    return form(record);
  }

  template <class R>
  struct valueOf;
  template <class T>
  struct valueOf<Result<T>> {
    using type = T;
  };

  template <class R>
  R reply(const std::string& op, const std::vector<std::string>& args) const {
    if constexpr (std::is_same_v<R, Error>) {
      return done(op, args);
    } else {
      return answer<typename valueOf<R>::type>(op, args);
    }
  }

  Error done(const std::string& op, const std::vector<std::string>& args) const {
    std::string line = op;
    for (const std::string& a : args) line += " " + a;
    calls.push_back(line);
    auto failure = failures.find(op);
    return failure == failures.end() ? Error() : failure->second;
  }

  template <class T>
  Result<T> answer(const std::string& op, const std::vector<std::string>& args) const {
    if (Error err = done(op, args)) return err;
    T value{};
    if (auto turn = sequences.find(op); turn != sequences.end() && !turn->second.empty()) {
      std::string next = turn->second.front();
      turn->second.erase(turn->second.begin());
      if (Error err = json::Unmarshal(next, value)) return err;
      return value;
    }
    auto text = answers.find(op);
    if (text != answers.end()) {
      if (Error err = json::Unmarshal(text->second, value)) return err;
    }
    return value;
  }
};

// The request id of every client the fake factory makes.
inline constexpr const char* kFakeReqId = "req-fake-1";

// A factory whose every controller client is controller and whose Docker
// client talks to daemon, which writes into the buffers out and err and
// serves invocation; made counts the controller clients asked for, and a
// set refusal is what making one returns instead.
struct FakeFactory {
  std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
  std::shared_ptr<docker::testing::FakeTransport> daemon =
      std::make_shared<docker::testing::FakeTransport>();
  std::shared_ptr<BufferStream> out = std::make_shared<BufferStream>();
  std::shared_ptr<BufferStream> err = std::make_shared<BufferStream>();
  Invocation invocation = testInvocation();
  int made = 0;
  Error refusal;

  Factory Make() {
    Factory::ClientMaker client = [this]() -> Result<ReqClient> {
      ++made;
      if (refusal) return refusal;
      http::Header request;
      request.Set("X-Reqid", kFakeReqId);
      xlog::LoggerPtr xl = xlog::Logger::New(std::make_shared<http::Header>(), request);
      return ReqClient{xl, xlog::ContextWithLogger(Context::Background(), xl), controller};
    };
    return Factory{.Client = client,
                   .StoredKeysClient = client,
                   .QuietClient = client,
                   .DockerClient =
                       [this](const std::string&) {
                         return docker::Client::New("unix:///run/test.sock", "v1.20", daemon, {});
                       },
                   .Out = out,
                   .Err = err,
                   .invocation = invocation};
  }
};

}  // namespace morva::commands::testing
