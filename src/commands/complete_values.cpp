#include "commands/complete_values.h"

#include <chrono>
#include <functional>

#include "commands/client.h"
#include "platform/console.h"
#include "records/catalog.h"
#include "records/vexa.h"

namespace morva::commands {

cli::Command completeCmd({
    .use = "__complete <source>",
    .shortHelp = "List names for a shell completion script.",
    .hidden = true,
});

namespace {

// A TAB waits no longer than this for the controller.
constexpr auto kAnswerTime = std::chrono::seconds(2);

using Words = std::vector<std::string>;
using Lister =
    std::function<Result<Words>(const ReqClient& rc, const ContextPtr& ctx, const Words& typed)>;

template <class T, class F>
Result<Words> namesOf(const Result<std::vector<T>>& list, F name) {
  if (list.err) return list.err;
  Words out;
  for (const T& item : *list) out.push_back(name(item));
  return out;
}

Result<Words> listVexas(const ReqClient& rc, const ContextPtr& ctx, const Words&) {
  return namesOf(rc.client->GetVexas(ctx), [](const api::VexaInfo& v) { return v.Name; });
}

Result<Words> listVersions(const ReqClient& rc, const ContextPtr& ctx, const Words& typed) {
  if (typed.empty()) return Words();
  Result<api::VexaBrief> vexa = rc.client->GetVexaInfoBrief(ctx, typed[0]);
  if (vexa.err) return vexa.err;
  Words out;
  for (const api::Release& r : vexa->Release) out.push_back(r.Verstr);
  return out;
}

Result<Words> listRegions(const ReqClient& rc, const ContextPtr& ctx, const Words&) {
  return namesOf(rc.client->ListRegions(ctx), [](const api::Region& r) { return r.Name; });
}

Result<Words> listImages(const ReqClient& rc, const ContextPtr& ctx, const Words&) {
  return namesOf(rc.client->ListImages(ctx),
                 [](const api::Image& i) { return i.Name + ":" + i.Tag; });
}

struct source {
  const char* name;
  Lister list;
};

const source sources[] = {
    {"vexas", listVexas},
    {"versions", listVersions},
    {"regions", listRegions},
    {"images", listImages},
};

// A word that a shell can offer as it is: one line, no blanks, no
// control characters.
bool offerable(const std::string& word) {
  if (word.empty()) return false;
  for (unsigned char c : word) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

Error completeRun(cli::Command&, const std::vector<std::string>& args) {
  if (args.empty()) return {};
  const source* found = nullptr;
  for (const source& s : sources) {
    if (args[0] == s.name) found = &s;
  }
  if (!found) return {};
  // An unreadable host configuration file would end the process with a
  // log line further down.
  if (chooseVexaEnv(rootOptions()).err) return {};
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return {};
  ContextPtr ctx = Context::WithTimeout(rc->ctx, kAnswerTime).first;
  Result<Words> words = found->list(*rc, ctx, Words(args.begin() + 1, args.end()));
  if (words.err) return {};
  std::string out;
  for (const std::string& w : *words) {
    if (offerable(w)) out += w + "\n";
  }
  // A failed write is reported once, at exit (ConsoleWriteError).
  IgnoreError(platform::WriteStdout(out));
  return {};
}

cli::Command& initCompleteCmd() {
  completeCmd.run = completeRun;
  return completeCmd;
}

cli::Completion vexaNames() {
  return cli::Listed("vexas");
}

cli::Completion releaseVersions() {
  return cli::Listed("versions");
}

cli::Completion regionNames() {
  return cli::Listed("regions");
}

cli::Completion imageNames() {
  return cli::Listed("images");
}

}  // namespace morva::commands
