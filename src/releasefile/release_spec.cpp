#include "releasefile/release_spec.h"

#include <yaml-cpp/yaml.h>

#include "base/go_text.h"

namespace morva::releasefile {

// Comments in Chinese, as the platform's users read them.
const std::string_view defaultSpec =
    "\n"
    "---\n"
    "vexaname: you-vexa-name # vexa 名称，运行 `morvactl list` 命令可以查看可用的 vexa\n"
    "verstr: v1 # 当前发布版本的名称\n"
    "desc:  # 描述，可选填\n"
    "image: you-app:1.0 # 要使用的镜像，必须带有标签（tag）；运行 `morvactl image` "
    "命令可以查看可用的镜像\n"
    "flavor: C1M1 # 运行实例的机器配置，不同配置的单个实例价格不同；运行 `morvactl flavor` "
    "命令可以查看可用的配置\n"
    "health_check:\n"
    "  #path: /health # 健康检查的相对 URL 路径，平台会定期调用它来判断实例是否存活，接口返回 200 "
    "即可\n"
    "  #timeout: 3 # 调用健康检查接口的间隔时间，默认值为 3 秒\n"
    "  \n"
    "  # 如果实例已经实现了健康检查接口，请去掉上面两行开头的注释符号\n"
    "env:  # 应用启动时添加的环境变量；global 为所有区域的变量，z0 仅为区域 z0 的变量\n"
    "  # global:\n"
    "  #   - key: ENV_KEY\n"
    "  #     value: ENV_VALUE\n"
    "  # z0:\n"
    "  #   - key: ENV_KEY\n"
    "  #     value: ENV_VALUE\n"
    "\n"
    "log_file_paths: [] # OPTIONAL: "
    "用户日志所在的路径，这些路径下的日志会被收集，收集过的日志将由系统负责定期清理\n";

namespace {

// yaml-cpp reports wrong kinds of values by throwing; they stay inside
// this file and leave it as the reader's own message.
void readText(const YAML::Node& node, std::string& out) {
  if (!node.IsNull()) out = node.as<std::string>();
}

// A quoted scalar ("80" or '80'), a block scalar and one tagged ! or !!str
// are texts, whatever they read like; only plain scalars can be numbers.
bool isText(const YAML::Node& node) {
  return node.IsScalar() && (node.Tag() == "!" || node.Tag() == "tag:yaml.org,2002:str");
}

void readUint(const YAML::Node& node, std::string_view member, uint32_t& out) {
  if (node.IsNull()) return;
  if (isText(node)) {
    throw YAML::Exception(node.Mark(), "bad conversion: " + std::string(member) +
                                           " must be an unsigned number, not the text " +
                                           Quote(node.Scalar()));
  }
  out = node.as<uint32_t>();
}

void expectMap(const YAML::Node& node) {
  if (!node.IsMap()) throw YAML::BadConversion(node.Mark());
}

void readHealthCheck(const YAML::Node& node, api::HealthCheck& out) {
  if (node.IsNull()) return;
  expectMap(node);
  for (const auto& kv : node) {
    const std::string key = kv.first.Scalar();
    if (key == "path") readText(kv.second, out.Path);
    if (key == "timeout") readUint(kv.second, "health_check.timeout", out.Timeout);
  }
}

void readPaths(const YAML::Node& node, api::LogPaths& out) {
  if (node.IsNull()) return;
  if (!node.IsSequence()) throw YAML::BadConversion(node.Mark());
  out.emplace();
  for (const auto& item : node) {
    std::string path;
    readText(item, path);
    out->push_back(std::move(path));
  }
}

void readEnvList(const YAML::Node& node, std::vector<api::EnvVariable>& out) {
  if (node.IsNull()) return;
  if (!node.IsSequence()) throw YAML::BadConversion(node.Mark());
  for (const auto& item : node) {
    api::EnvVariable var;
    if (!item.IsNull()) {
      expectMap(item);
      for (const auto& kv : item) {
        const std::string key = kv.first.Scalar();
        if (key == "key") readText(kv.second, var.Key);
        if (key == "value") readText(kv.second, var.Value);
      }
    }
    out.push_back(std::move(var));
  }
}

void readEnv(const YAML::Node& node, buildArgs& out) {
  if (node.IsNull()) return;
  expectMap(node);
  auto& env = out.Env.emplace();
  for (const auto& kv : node) readEnvList(kv.second, env[kv.first.as<std::string>()]);
}

void readField(const std::string& key, const YAML::Node& value, buildArgs& out) {
  if (key == "vexaname") return readText(value, out.VexaName);
  if (key == "verstr") return readText(value, out.Verstr);
  if (key == "desc") return readText(value, out.Desc);
  if (key == "image") return readText(value, out.Image);
  if (key == "flavor") return readText(value, out.Flavor);
  if (key == "port") return readUint(value, "port", out.Port);
  if (key == "mount_path") return readText(value, out.MountPath);
  if (key == "health_check") return readHealthCheck(value, out.HealthCk);
  if (key == "log_file_paths") return readPaths(value, out.LogFilePaths);
  if (key == "env") return readEnv(value, out);
}

}  // namespace

Result<buildArgs> decodeBuildArgs(std::string_view text) {
  try {
    YAML::Node root = YAML::Load(std::string(text));
    buildArgs args;
    if (root.IsNull()) return args;
    expectMap(root);
    for (const auto& kv : root) {
      if (kv.first.IsScalar()) readField(kv.first.Scalar(), kv.second, args);
    }
    return args;
  } catch (const YAML::Exception& e) {
    return NewError(e.what());
  }
}

}  // namespace morva::releasefile
