// push and pull through the real Docker daemon into the real registry that
// scripts/docker_env.sh starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "e2e/docker/real_docker.h"
#include "support/pty_session.h"
#include "support/terminal_screen.h"

namespace morva::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const char kElapsed[] = "[0-9.]+(ns|µs|ms|s|m[0-9.]+s)";

TEST_F(RealDocker, PushesByNameByTagAndById) {
  Import("e2e/byname:latest");
  Import("e2e/bytag:v2");
  Import("e2e/byid:v1");
  auto byID = Local("e2e/byid:v1");
  ASSERT_EQ(byID.size(), 1u);
  std::string id = byID[0].ID.substr(std::string("sha256:").size(), 12);

  struct Case {
    std::string arg;      // as typed
    std::string nameTag;  // what the registry holds
  } cases[] = {{"e2e/byname", "byname:latest"}, {"e2e/bytag:v2", "bytag:v2"}, {id, id + ":latest"}};
  for (const auto& c : cases) {
    std::string full = FullName(env_.registry, c.nameTag);
    Forget(full);
    RunResult r = Run({"push", c.arg}, env_.host);
    ASSERT_EQ(r.status, 0) << c.arg << "\n" << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr(": Pushed"));
    EXPECT_THAT(r.out, MatchesRegex("(.|\n)*\nPush image succeed, total time elapsed " +
                                    std::string(kElapsed) +
                                    ", run `morvactl image` to view the image\\.\n"));
    std::string tag = c.nameTag.substr(c.nameTag.find(':') + 1);
    std::string name = c.nameTag.substr(0, c.nameTag.find(':'));
    EXPECT_THAT(RegistryTags(Repository(name)), HasSubstr("\"" + tag + "\"")) << c.arg;
    EXPECT_TRUE(Local(full).empty()) << "the temporary name stays on " << c.arg;
  }

  // Back again under the name the controller hands out.
  std::string full = FullName(env_.registry, "bytag:v2");
  RunResult r = Run({"pull", "some/where/bytag:v2"}, env_.host);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out,
              MatchesRegex("(.|\n)*Pull image `" + full + "` succeed, total time elapsed " +
                           std::string(kElapsed) + ", run `docker image` to view the image\\.\n"));
  EXPECT_EQ(Local(full).size(), 1u);
  EXPECT_EQ(Local(full)[0].ID, Local("e2e/bytag:v2")[0].ID);
}

TEST_F(RealDocker, ARegistryPortIsNoTag) {
  std::string repo = "localhost:" + env_.registry.substr(env_.registry.find(':') + 1) + "/app";
  for (const char* tag : {"latest", "a", "b"}) Import(repo + ":" + tag);
  ExpectPushed(repo, "app:latest", ID(repo + ":latest"));
  ExpectPushed(repo + ":a", "app:a", ID(repo + ":a"));
}

TEST_F(RealDocker, TheRegistryNameNamesAfterThePushWhatItNamedBefore) {
  // Its only name is the registry name: pushed under that name, kept.
  std::string solo = FullName(env_.registry, "solo:v1");
  Import(solo);
  std::string soloID = ID(solo);
  RunResult r = Run({"push", solo}, env_.host);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ID(solo), soloID);

  // It named another image: that image has it back.
  std::string moved = FullName(env_.registry, "moved:v1");
  Import(moved);
  Import("e2e/moved:v1");
  std::string otherID = ID(moved);
  r = Run({"push", "e2e/moved:v1"}, env_.host);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ID(moved), otherID);
  EXPECT_NE(ID("e2e/moved:v1"), otherID);
  EXPECT_THAT(RegistryTags(Repository("moved")), HasSubstr("\"v1\""));

  // A nameless image pushed by its id is not deleted by taking the
  // registry name away again.
  Import("e2e/nameless:v1");
  std::string namelessID = ID("e2e/nameless:v1");
  Import("e2e/nameless:v1");  // takes the name, the first image is left without
  std::string id = namelessID.substr(std::string("sha256:").size(), 12);
  std::string full = FullName(env_.registry, id + ":latest");
  Forget(full);
  Forget(namelessID);
  r = Run({"push", id}, env_.host);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ID(full), namelessID);
}

TEST_F(RealDocker, RefusesNamesThatFindNoImageOrSeveral) {
  Import("e2e-a/several:v1");
  Import("e2e-b/several:v1");
  RunResult none = Run({"push", "e2e/nothing"}, env_.host);
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.err, MatchesRegex(std::string(kStampPattern) +
                                     "Invalid docker image name \"e2e/nothing:latest\" , run "
                                     "`docker images` to find one\\.\n"));
  // The daemon's name filter takes patterns: this one finds both images.
  RunResult several = Run({"push", "e2e-*/several:v1"}, env_.host);
  EXPECT_EQ(several.status, 1);
  EXPECT_THAT(several.err, HasSubstr("More than one docker images matched, please specify the "
                                     "docker image name with tag, for example 'ubuntu:14.04'"));
}

TEST_F(RealDocker, AnInterruptEndsThePushAndLeavesAWarning) {
  Import("e2e/large:v1", 100);
  std::string full = FullName(env_.registry, "large:v1");
  Forget(full);
  auto push = Start({"push", "e2e/large:v1"}, env_.host);
  ASSERT_TRUE(push->started());
  ASSERT_TRUE(push->WaitForStdout("Pushing", std::chrono::seconds(120))) << push->out();
  push->Signal(SIGINT);
  int status = push->Wait(std::chrono::seconds(60));
  EXPECT_EQ(status, 1) << push->out() << push->err();
  EXPECT_THAT(push->err(), MatchesRegex(std::string(kStampPattern) +
                                        "The tagged docker image deleted failed\\. You could "
                                        "delete the image by ` docker rmi " +
                                        full + " ` \n" + kStampPattern +
                                        "Image push error: context canceled\n"));
  EXPECT_EQ(Local(full).size(), 1u) << "the name the warning tells of";
}

// The daemon's progress lines are about 90 columns wide.
TEST_F(RealDocker, DrawsOneRowPerLayerOnANarrowTerminal) {
  Import("e2e/narrow:v1", 30);
  Forget(FullName(env_.registry, "narrow:v1"));
  morva::testing::PtySession session;
  ASSERT_TRUE(
      session.Start(MORVA_E2E_BINARY, Argv({"push", "e2e/narrow:v1"}), Environment(env_.host), 80));
  ASSERT_EQ(session.Wait(120000), 0) << session.screen();
  ASSERT_THAT(session.screen(), HasSubstr("Pushing")) << "no progress was drawn";
  morva::testing::TerminalScreen screen(80);
  screen.Write(session.screen());
  std::vector<std::string> layers;
  for (const auto& line : screen.Lines()) {
    if (line.find(": Push") != std::string::npos) layers.push_back(line);
  }
  EXPECT_THAT(layers, ::testing::ElementsAre(MatchesRegex("[0-9a-f]{12}: Pushed")))
      << session.screen();
}

class RealDockerWrongToken : public RealDocker {
 protected:
  std::string TokenForController() override { return "not-the-registry-password"; }
};

TEST_F(RealDockerWrongToken, FailsWithTheDaemonsErrorAndLeavesTheNamesAsTheyWere) {
  Import("e2e/refused:v1");
  std::string full = FullName(env_.registry, "refused:v1");
  Forget(full);
  RunResult r = Run({"push", "e2e/refused:v1"}, env_.host);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) + "Image push error: .+\n"));
  EXPECT_TRUE(Local(full).empty());
  EXPECT_EQ(Local("e2e/refused:v1").size(), 1u);

  // The image whose only name is the registry name keeps it.
  std::string solo = FullName(env_.registry, "refusedsolo:v1");
  Import(solo);
  std::string soloID = ID(solo);
  r = Run({"push", solo}, env_.host);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) + "Image push error: .+\n"));
  EXPECT_EQ(ID(solo), soloID);
}

}  // namespace
}  // namespace morva::e2e
