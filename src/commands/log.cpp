#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/docker_utils.h"
#include "commands/hidden_flags.h"
#include "commands/json_output.h"
#include "commands/log_bunyan.h"
#include "commands/log_follow.h"
#include "commands/log_held.h"
#include "commands/logger.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "platform/console.h"
#include "records/instance.h"
#include "render/layout.h"
#include "session/client.h"
#include "session/command_errors.h"
#include "timearg/humanize_time.h"

namespace morva::commands {
namespace {

struct LogArg {
  std::string region;
  uint32_t size = 100;
  // The search itself; the parser writes these straight in.
  struct {
    std::string From, To, InstanceID, Keyword, Size, Type;
  } LogSearchArgs;
  std::string show = "simple";
  // Hidden: search again every interval for the records not shown yet,
  // until Ctrl-C.
  bool follow = false;
  std::string interval = "2s";
};

using namespace render;
using api::Record;

using RecordsLayout = Layout<std::vector<Record>>;

// Messages are the application's own output, shown as they are; the
// other members' control characters are escaped, as in every table.
const RecordLayout simpleRecord{Raw(&Record::Message), "\n"};

const RecordLayout detailRecord{"timestamp=",  &Record::Timestamp,    " type=",
                                &Record::Type, " instance_id=",       &Record::InstanceID,
                                " message=",   Raw(&Record::Message), "\n"};

const RecordLayout jsonRecord{Json(self), "\n"};

const RecordLayout bunyanRecord{Json([](const Record& r) { return recode_bunyan(r); }), "\n"};

struct showForm {
  const char* name;  // as --show names it
  const RecordLayout* record;
  // What the layout reads of a record: only that is held (see heldRecords).
  Holds holds;
};

const showForm showForms[] = {
    {"simple", &simpleRecord, Holds::kMessages},
    {"detail", &detailRecord, Holds::kTexts},
    {"json", &jsonRecord, Holds::kJsonTexts},
    {"bunyan", &bunyanRecord, Holds::kTexts},
};

const showForm* formFor(const std::string& show) {
  for (const showForm& form : showForms) {
    if (show == form.name) return &form;
  }
  return nullptr;
}

std::vector<std::string> showNames() {
  std::vector<std::string> names;
  for (const showForm& form : showForms) names.emplace_back(form.name);
  return names;
}

// A bound typed as YYYYMMDD[hh[mm[ss]]] is sent as epoch milliseconds.
Error convertBound(std::string& bound) {
  if (bound.empty()) return {};
  Result<int64_t> millis = timearg::humanizeTime(bound);
  if (millis.err) return millis.err;
  bound = std::to_string(*millis);
  return {};
}

// Prints records in the chosen form on out, streaming a large answer as
// its lines are aligned.
void printRecords(OutputStream& out, const RecordLayout& layout,
                  const std::vector<Record>& records) {
  printLayout(out, RecordsLayout{Each(self, layout)}, records);
}

// After the first search: every interval, the records newer than those
// shown, until an interrupt ends the command (status 130). A failed search
// ends it with its error line.
Error followLogs(OutputStream& out, const ReqClient& rc, const std::vector<std::string>& args,
                 const LogArg& logArg, std::chrono::nanoseconds interval, api::LogSearchArgs query,
                 const RecordLayout& layout, logCursor& cursor) {
  auto [ctx, cancel] = Context::WithCancel(rc.ctx);
  interruptWatcher watcher(ctx, cancel);
  for (;;) {
    if (ctx->WaitFor(interval)) return interruptedError();
    if (std::string from = cursor.From(); !from.empty()) query.From = from;
    Result<api::LogSearchRet> found =
        rc.client->GetLogsSearch(ctx, args[0], args[1], logArg.region, query);
    // Stopped while a search was under way: nothing of it is shown.
    if (ctx->Done()) return interruptedError();
    if (found.err) return callError(found.err, rc.xl);
    std::vector<Record> fresh = cursor.TakeNew(found->Records);
    if (!fresh.empty()) printRecords(out, layout, fresh);
  }
}

Error logRun(const Factory& f, LogArg& logArg, const std::vector<std::string>& args) {
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  if (Error err = isVexaAppAvailable(args, f.cmdName())) return err;
  if (args.size() == 1) {
    return usageError("Missing version number, please provide a version number like `v1`");
  }
  if (logArg.region.empty()) {
    return usageError(
        withCmdName(f.cmdName(), "Missing `--region <region>`, run `", " region` to find one."));
  }
  auto& search = logArg.LogSearchArgs;
  search.Size = std::to_string(logArg.size);
  if (Error err = convertBound(search.From)) return err;
  if (Error err = convertBound(search.To)) return err;
  Result<std::chrono::nanoseconds> interval =
      flagDuration("--interval", logArg.interval, "2s or 500ms");
  if (logArg.follow && interval.err) return interval.err;

  api::LogSearchArgs query{.From = search.From,
                           .To = search.To,
                           .InstanceID = search.InstanceID,
                           .Keyword = search.Keyword,
                           .Size = search.Size,
                           .Type = search.Type};
  // The form is judged only after the search, as the controller is asked first.
  const showForm* form = formFor(logArg.show);
  const RecordLayout* layout = form != nullptr ? form->record : nullptr;
  if (!logArg.follow) {
    heldRecords held(layout, form != nullptr ? form->holds : Holds::kTexts);
    Error err =
        rc->client->GetLogsSearchInto(rc->ctx, args[0], args[1], logArg.region, query, held);
    if (err) return callError(err, rc->xl);
    if (layout == nullptr) return usageError("Invalid show: " + logArg.show + ".");
    held.Print(*f.Out);
    return {};
  }
  Result<api::LogSearchRet> found =
      rc->client->GetLogsSearch(rc->ctx, args[0], args[1], logArg.region, query);
  if (found.err) return callError(found.err, rc->xl);
  if (layout == nullptr) return usageError("Invalid show: " + logArg.show + ".");
  logCursor cursor;
  printRecords(*f.Out, *layout, cursor.TakeNew(found->Records));
  found = Result<api::LogSearchRet>();  // the first answer is not needed any more
  return followLogs(*f.Out, *rc, args, logArg, *interval, query, *layout, cursor);
}

}  // namespace

std::unique_ptr<cli::Command> logCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "log <vexa> <release>",
      .shortHelp = "Search vexa's logs.",
      .args = {vexaNames(), releaseVersions()},
  });
  auto logArg = std::make_shared<LogArg>();
  cmd->run = wrapError([f, logArg](cli::Command&, const std::vector<std::string>& args) {
    return logRun(f, *logArg, args);
  });
  cmd->example = exampleText(f.cmdName(), R"(
morvactl log <vexa> <version> --region z0 --from 20161014032207
morvactl log <vexa> <version> --region z0 --keyword ERROR
morvactl log <vexa> <version> --region z0 --type stderr
morvactl log <vexa> <version> --region z0 --type 0
morvactl log <vexa> <version> --region z0 --show detail
)");
  cli::FlagSet& flags = cmd->Flags();
  flags.String(&logArg->LogSearchArgs.From, "from", 0, "",
               "format: [<year><mont><day>hour><min>]. e.g. 201610170000");
  flags.String(&logArg->LogSearchArgs.To, "to", 0, "",
               "format: [<year><mont><day>hour><min>]. e.g. 201610180000");
  flags.String(&logArg->LogSearchArgs.InstanceID, "instance_id", 0, "", "");
  flags.String(&logArg->LogSearchArgs.Keyword, "keyword", 'k', "", "e.g. ERROR");
  flags.String(&logArg->LogSearchArgs.Type, "type", 0, "", "format: stdout|stderr|0").completion =
      cli::Words({"stdout", "stderr", "0"});
  flags.Uint32(&logArg->size, "size", 0, 100, "");
  flags.String(&logArg->region, "region", 'r', "", "").completion = regionNames();
  flags.String(&logArg->show, "show", 0, "simple", "simple|detail").completion =
      cli::Words(showNames());
  offeredHidden(flags.Bool(&logArg->follow, "follow", 0, false,
                           "search again every --interval for new records, until Ctrl-C"));
  offeredHidden(flags.String(&logArg->interval, "interval", 0, "2s",
                             "the time between the searches of --follow"));
  return cmd;
}

}  // namespace morva::commands
