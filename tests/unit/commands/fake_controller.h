// A controller client of the tests' own: it notes every operation a
// command calls, with its arguments, and answers with the JSON text or the
// error the test gave for that operation (an empty answer otherwise).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/api_client.h"
#include "commands/commands.h"
#include "json/codec.h"
#include "records/query.h"
#include "unit/docker/fake_transport.h"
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

  Error ApplyVexa(Ctx, Name vexa) const override { return done("ApplyVexa", {vexa}); }
  Result<api::DeploymentRet> CreateDeployment(Ctx, Name vexa,
                                              const api::DeploymentArgs& args) const override {
    return answer<api::DeploymentRet>("CreateDeployment", {vexa, form(args)});
  }
  Result<std::string> CreateExec(Ctx, Name vexa, Name region, Name instanceId) const override {
    Error err = done("CreateExec", {vexa, region, instanceId});
    if (err) return err;
    return std::string("exec-1");
  }
  Error CreateRelease(Ctx, Name vexa, const api::ReleaseArgs& args) const override {
    return done("CreateRelease", {vexa, form(args)});
  }
  Error CreateVexa(Ctx, const api::VexaArgs& args) const override {
    return done("CreateVexa", {form(args)});
  }
  Error DeleteVexa(Ctx, Name vexa) const override { return done("DeleteVexa", {vexa}); }
  Result<api::Deployment> GetDeployment(Ctx, Name vexa, Name deploymentId) const override {
    return answer<api::Deployment>("GetDeployment", {vexa, deploymentId});
  }
  Result<api::ImageToken> GetImageToken(Ctx, const api::ImageTokenArgs& args) const override {
    return answer<api::ImageToken>("GetImageToken", {form(args)});
  }
  Result<api::LogSearchRet> GetLogsSearch(Ctx, Name vexa, Name version, Name region,
                                          const api::LogSearchArgs& args) const override {
    return answer<api::LogSearchRet>("GetLogsSearch", {vexa, version, region, form(args)});
  }
  Result<api::Release> GetReleaseInfoBrief(Ctx, Name vexa, Name version) const override {
    return answer<api::Release>("GetReleaseInfoBrief", {vexa, version});
  }
  Result<api::ReleaseDetail> GetReleaseInfoDetail(Ctx, Name vexa, Name version) const override {
    return answer<api::ReleaseDetail>("GetReleaseInfoDetail", {vexa, version});
  }
  Result<api::VexaBrief> GetVexaInfoBrief(Ctx, Name vexa) const override {
    return answer<api::VexaBrief>("GetVexaInfoBrief", {vexa});
  }
  Result<api::VexaDetail> GetVexaInfoDetail(Ctx, Name vexa) const override {
    return answer<api::VexaDetail>("GetVexaInfoDetail", {vexa});
  }
  Result<std::vector<api::VexasInstancesListRet>> GetVexaInstances(
      Ctx, Name vexa, const api::VexasInstancesListArgs& args) const override {
    return answer<std::vector<api::VexasInstancesListRet>>("GetVexaInstances", {vexa, form(args)});
  }
  Result<std::vector<api::VexaInfo>> GetVexas(Ctx) const override {
    return answer<std::vector<api::VexaInfo>>("GetVexas", {});
  }
  Result<std::vector<api::Deployment>> ListDeployments(Ctx, Name vexa) const override {
    return answer<std::vector<api::Deployment>>("ListDeployments", {vexa});
  }
  Result<std::vector<api::Flavor>> ListFlavors(Ctx) const override {
    return answer<std::vector<api::Flavor>>("ListFlavors", {});
  }
  Result<std::vector<api::Image>> ListImages(Ctx) const override {
    return answer<std::vector<api::Image>>("ListImages", {});
  }
  Result<std::vector<api::Region>> ListRegions(Ctx) const override {
    return answer<std::vector<api::Region>>("ListRegions", {});
  }
  Error ResizeExecTTY(Ctx, Name vexa, Name region, Name instanceId, Name execId, int32_t height,
                      int32_t width) const override {
    return done("ResizeExecTTY",
                {vexa, region, instanceId, execId, std::to_string(height), std::to_string(width)});
  }
  Error UnApplyVexa(Ctx, Name vexa) const override { return done("UnApplyVexa", {vexa}); }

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
// client talks to daemon; made counts the controller clients asked for,
// and a set refusal is what making one returns instead.
struct FakeFactory {
  std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
  std::shared_ptr<docker::testing::FakeTransport> daemon =
      std::make_shared<docker::testing::FakeTransport>();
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
                   .DockerClient = [this](const std::string&) {
                     return docker::Client::New("unix:///run/test.sock", "v1.20", daemon, {});
                   }};
  }
};

}  // namespace morva::commands::testing
