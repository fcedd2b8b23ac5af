#include "commands/complete_values.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "commands/commands.h"
#include "commands/completion.h"
#include "platform/console.h"
#include "records/catalog.h"
#include "records/vexa.h"
#include "session/client.h"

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
  Result<api::VexaList> vexas = rc.client->GetVexas(ctx);
  if (vexas.err) return vexas.err;
  Words out;
  for (const api::VexaInfo& v : vexas->Items) out.emplace_back(v.Name);
  return out;
}

Result<Words> listVersions(const ReqClient& rc, const ContextPtr& ctx, const Words& typed) {
  if (typed.empty()) return Words();
  Result<api::VexaBrief> vexa = rc.client->GetVexaInfoBrief(ctx, typed[0]);
  if (vexa.err) return vexa.err;
  Words out;
  for (const api::ListedRelease& r : vexa->Release) out.emplace_back(r.Verstr);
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

// A word that no shell takes for more than itself, whether or not its
// script quotes it: ASCII letters and digits and "._:/@+-=,", not led by
// "-" (the tool would read it as a flag, such as --hosts_config=...) or
// "=" (zsh puts a program's path in place of "=name"). The controller's
// names are of these; any other is dropped, never offered.
bool offerable(std::string_view word) {
  if (word.empty() || word[0] == '-' || word[0] == '=') return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._:/@+-=,").find(c) != std::string_view::npos;
  });
}

// "__complete <source> [-- <the positional arguments typed so far>]"
// prints the offerable words of source one a line. Whatever goes wrong
// (nobody logged in, no controller, one that has not answered within two
// seconds, an unknown source, a standard output that takes nothing) it
// prints nothing more and succeeds, so that TAB never shows an error or
// waits long.
Error completeRun(const Factory& f, const std::vector<std::string>& args) {
  platform::SurviveClosedPipes();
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
  // A shell that cannot take the words has nobody to show an error to.
  IgnoreError(f.Out->WriteUnreported(out));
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
