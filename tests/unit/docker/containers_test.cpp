#include "docker/containers.h"

#include <gtest/gtest.h>

#include "docker/services.h"

namespace morva::docker {
namespace {

std::string frame(int stream, std::string_view data) {
  std::string out(1, static_cast<char>(stream));
  out += std::string(3, '\0');
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((data.size() >> shift) & 0xff);
  }
  return out + std::string(data);
}

std::vector<std::string> lines(const std::vector<OutputLine>& got) {
  std::vector<std::string> out;
  out.reserve(got.size());
  for (const auto& l : got) out.push_back(l.stream + "|" + l.time + "|" + l.text);
  return out;
}

TEST(SplitOutput, TellsLinesAndStreamsWhateverTheFramesCut) {
  const char* t = "2027-01-03T10:00:00.123456789Z";
  std::string stream = frame(1, std::string(t) + " one\n" + t + " tw") +
                       frame(2, std::string(t) + " oops\r\n") + frame(1, "o\n") +
                       frame(1, std::string(t) + " no end");
  auto got = SplitOutput(stream);
  ASSERT_FALSE(got.err) << got.err.Text();
  std::string ts(t);
  EXPECT_EQ(lines(*got),
            (std::vector<std::string>{"stdout|" + ts + "|one", "stderr|" + ts + "|oops",
                                      "stdout|" + ts + "|two", "stdout|" + ts + "|no end"}));
  EXPECT_TRUE(SplitOutput("")->empty());
}

TEST(SplitOutput, RefusesAStreamThatIsNotOne) {
  for (const std::string& bad :
       {frame(1, "x\n").substr(0, 5), frame(1, "long line\n").substr(0, 12), frame(3, "x\n"),
        std::string("plain text of a terminal\n")}) {
    EXPECT_TRUE(SplitOutput(bad).err) << bad;
  }
}

TEST(ContainerCreateBody, AsksForThePortLimitsAndNetwork) {
  ContainerSpec spec{.name = "n",
                     .image = "reg/u/app:v1",
                     .cmd = {"/app", "-v"},
                     .env = {"PORT=8080", "A=<b>"},
                     .labels = {{"zarn.vexa", "web"}},
                     .network = "zarn",
                     .publishedPort = 8080,
                     .nanoCPUs = 1'000'000'000,
                     .memoryBytes = 1 << 30};
  EXPECT_EQ(ContainerCreateBody(spec),
            R"({"Image":"reg/u/app:v1","Cmd":["/app","-v"],"Env":["PORT=8080","A=\u003cb\u003e"],)"
            R"("Labels":{"zarn.vexa":"web"},"ExposedPorts":{"8080/tcp":{}},"HostConfig":)"
            R"({"PortBindings":{"8080/tcp":[{"HostIp":"127.0.0.1","HostPort":""}]},)"
            R"("NanoCpus":1000000000,"Memory":1073741824,"NetworkMode":"zarn"}})");
  ContainerSpec plain;
  plain.image = "app";
  EXPECT_EQ(ContainerCreateBody(plain), R"({"Image":"app","Env":[],"Labels":{},"HostConfig":{}})");
}

TEST(ServiceSpecBody, AsksForReplicasPlacementLimitsAndThePort) {
  ServiceSpec spec{.name = "zarn-web-v1-z0",
                   .image = "reg/u/app:v1",
                   .env = {"PORT=8080"},
                   .labels = {{"zarn.vexa", "web"}},
                   .replicas = 3,
                   .constraints = {"node.labels.zarn.region==z0"},
                   .network = "zarn",
                   .targetPort = 8080,
                   .nanoCPUs = 500'000'000,
                   .memoryBytes = 1 << 20};
  EXPECT_EQ(
      ServiceSpecBody(spec),
      R"({"Name":"zarn-web-v1-z0","Labels":{"zarn.vexa":"web"},"TaskTemplate":)"
      R"({"ContainerSpec":{"Image":"reg/u/app:v1","Env":["PORT=8080"],)"
      R"("Labels":{"zarn.vexa":"web"}},"Resources":{"Limits":{"NanoCPUs":500000000,)"
      R"("MemoryBytes":1048576}},"Placement":{"Constraints":["node.labels.zarn.region==z0"]},)"
      R"("Networks":[{"Target":"zarn"}],"RestartPolicy":{"Condition":"any"}},)"
      R"("Mode":{"Replicated":{"Replicas":3}},"EndpointSpec":{"Ports":[{"Protocol":"tcp",)"
      R"("TargetPort":8080}]}})");
}

}  // namespace
}  // namespace morva::docker
