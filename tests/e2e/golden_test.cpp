// Runs every case file of the cases folder against the real binary and
// compares standard output exactly, standard error by pattern and the exit
// status. With MORVA_UPDATE_GOLDEN=1 the expectations that differ are
// rewritten from what the binary did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "case_file.h"
#include "controller.h"
#include "matcher.h"
#include "process.h"
#include "sandbox.h"
#ifdef MORVA_E2E_WINE
#include "wine_dialect.h"
#endif

namespace morva::e2e {
namespace {

namespace fs = std::filesystem;

const char kBinary[] = MORVA_E2E_BINARY;
const char kCases[] = MORVA_E2E_CASES;

// Binary mode keeps the line ends as they are, so that a rewritten case file differs only where it
// should; a file that cannot be opened reads as empty.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool updating() {
  const char* v = std::getenv("MORVA_UPDATE_GOLDEN");
  return v && std::string(v) == "1";
}

// The placeholders of the case's folders and of the system's texts, as the
// binary under test writes them.
Vars systemVars(const Sandbox& box) {
#ifdef MORVA_E2E_WINE
  // HOME reaches the program as the Linux path; the working folder is
  // what Windows reports as the current one.
  std::string bin = wine::kInstalled, work = wine::DosPath(box.work.string());
  std::string notFound = wine::kNotFound, notFolder = wine::kNotFolder;
#else
  // BIN_WORD is cut from bin below: /opt/my tools/morvactl gives /opt/my, and a path without a
  // blank stays whole.
  std::string bin = kBinary, work = box.work.string();
  std::string notFound = "no such file or directory", notFolder = "not a directory";
#endif
  // The program takes its invocation name up to the first blank as the
  // command's name.
  return {{"BIN", bin},
          {"BIN_WORD", bin.substr(0, bin.find(' '))},
          {"HOME", box.home.string()},
          {"WORK", work},
          {"ENOENT", notFound},
          {"ENOTDIR", notFolder}};
}

std::vector<std::string> environment(const Case& c, const Vars& vars) {
  std::vector<std::string> env = BaseEnvironment(Expand("${HOME}", vars));
  for (const std::string& e : c.env) env.push_back(Expand(e, vars));
  return env;
}

// Runs one case file, named by the test parameter. The steps hold indexes into file_'s sections,
// so while steps run a section may be changed in place but not inserted: new ones wait in added_,
// and writeBack() merges them in once the steps are done.
class GoldenTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Compares one expectation; when updating, rewrites it (or adds it at
  // the end of its step when it was missing).
  void check(int at, size_t endAt, const char* kind, const std::string& want,
             const std::string& actual, const std::string& label) {
    // A match leaves the section alone even when updating, so placeholders and patterns written by
    // hand survive.
    if (Matches(Expand(want, vars_), actual)) return;
    if (!updating()) {
      ADD_FAILURE() << label << kind << " differs\n--- want\n"
                    << Expand(want, vars_) << "--- got\n"
                    << actual;
      return;
    }
    changed_ = true;
    // A negative at means that the case has no such section.
    if (at >= 0) {
      file_->sections[static_cast<size_t>(at)].body = Templatize(actual, vars_);
    } else {
      added_[endAt].push_back({kind, "", Templatize(actual, vars_)});
    }
  }

  void checkStatus(const Step& step, int status, const std::string& label) {
    if (status == step.status) return;
    if (!updating()) {
      ADD_FAILURE() << label << "exit status " << status << ", want " << step.status;
      return;
    }
    changed_ = true;
    if (step.statusAt >= 0) {
      file_->sections[static_cast<size_t>(step.statusAt)].argument = std::to_string(status);
    } else {
      // A status stands in the section's argument, with an empty body, where the other kinds use
      // the body.
      added_[step.endAt].push_back({"status", std::to_string(status), ""});
    }
  }

  void writeBack(const fs::path& path) {
    std::vector<Section> out;
    // Runs one past the last section: with 3 sections, added_[2] goes in before the last and
    // added_[3] at the end of the file.
    for (size_t i = 0; i <= file_->sections.size(); ++i) {
      for (Section& s : added_[i]) out.push_back(s);
      if (i < file_->sections.size()) out.push_back(file_->sections[i]);
    }
    file_->sections = out;
    std::ofstream(path, std::ios::binary) << file_->Serialize();
  }

  ProcessSpec command(const Case& c, const Step& step, const Sandbox& box) {
    // The program run is the same either way; byPath changes only the name it sees as argv[0].
    ProcessSpec spec{.program = kBinary,
                     .argv = {step.byPath ? std::string(kBinary) : "morvactl"},
                     .env = environment(c, vars_),
                     .dir = box.work.string(),
                     .stdinText = Expand(step.stdinText, vars_)};
    for (const std::string& a : step.args) spec.argv.push_back(Expand(a, vars_));
    return spec;
  }

  std::optional<CaseFile> file_;
  Vars vars_;
  bool changed_ = false;
  // Keyed by the index of the section that the new ones go in front of.
  std::map<size_t, std::vector<Section>> added_;
};

TEST_P(GoldenTest, Run) {
  fs::path path = fs::path(kCases) / (GetParam() + ".case");
  std::string why;
  file_ = CaseFile::Parse(readAll(path), &why);
  ASSERT_TRUE(file_) << path << ": " << why;
  auto c = ReadCase(*file_, &why);
  ASSERT_TRUE(c) << path << ": " << why;

  Sandbox box;
  // vars_ has to be complete, controller placeholders included, before the files are written and
  // the steps run, since both are expanded with it.
  vars_ = systemVars(box);
  std::unique_ptr<CaseController> controller;
  if (c->controller) {
    controller = StartCaseController(c->controllerFlags, &why);
    ASSERT_TRUE(controller) << "starting the local controller: " << why;
    for (const auto& v : controller->Placeholders()) vars_.push_back(v);
  }
  for (const auto& [name, content] : c->files) {
    fs::path target = box.work / name;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << Expand(content, vars_);
  }
  // Targets are used as written, without placeholders; a relative one is resolved from the link's
  // own folder.
  for (const auto& [name, target] : c->symlinks) {
    fs::path link = box.work / name;
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
  }

  // The steps share the sandbox and the controller, so a step finds what the ones before it left
  // behind.
  for (size_t i = 0; i < c->steps.size(); ++i) {
    const Step& step = c->steps[i];
    ProcessResult r = RunProcess(command(*c, step, box));
    std::string label = "step " + std::to_string(i + 1) + " ";
    // Stopping here also skips writeBack(), so a broken run does not rewrite the case.
    ASSERT_EQ(r.failure, "") << label;
    check(step.stdoutAt, step.endAt, "stdout", step.stdoutWant, r.out, label);
    check(step.stderrAt, step.endAt, "stderr", step.stderrWant, r.err, label);
    checkStatus(step, r.status, label);
    // Only a step that expects received text asks for it; without a controller the actual text is
    // empty.
    if (step.received) {
      check(step.receivedAt, step.endAt, "received", *step.received,
            controller ? controller->TakeReceived() : "", label);
    }
  }
  if (changed_) writeBack(path);
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kCases)) {
    if (entry.path().extension() == ".case") names.push_back(entry.path().stem().string());
  }
  // Directory order is unspecified; sorting keeps the order of the tests the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& ch : name) {
    // GoogleTest takes only letters, digits and underscores here: push-by.id becomes push_by_id.
    // Two names that end up equal, such as a-b and a.b, are refused as duplicates. The cast keeps
    // bytes above 127 from reaching isalnum as negative values.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(caseNames()), testName);

}  // namespace
}  // namespace morva::e2e
