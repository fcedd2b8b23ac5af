#include "commands/complete_values.h"

#include <chrono>
#include <functional>

#include "commands/client.h"
#include "commands/commands.h"
#include "commands/completion.h"
#include "platform/console.h"
#include "records/catalog.h"
#include "records/vexa.h"

namespace morva::commands {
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

// "__complete <source> [-- <the positional arguments typed so far>]"
// prints the words of source one a line. Whatever goes wrong (nobody
// logged in, no controller, one that has not answered within two seconds,
// an unknown source) it prints nothing and succeeds, so that TAB never
// shows an error or waits long.
Error completeRun(const Factory& f, const std::vector<std::string>& args) {
  if (args.empty()) return {};
  const source* found = nullptr;
  for (const source& s : sources) {
    if (args[0] == s.name) found = &s;
  }
  if (!found) return {};
  Result<ReqClient> rc = f.QuietClient();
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

}  // namespace

std::unique_ptr<cli::Command> completeCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = std::string(kCompleteCommand) + " <source>",
      .shortHelp = "List names for a shell completion script.",
      .hidden = true,
  });
  cmd->run = [f](cli::Command&, const std::vector<std::string>& args) {
    return completeRun(f, args);
  };
  return cmd;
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
