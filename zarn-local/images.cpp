// Images in the registry and the short-lived tokens for pushing and pulling
// them. The registry itself is a separate program; the controller hands
// out its address and password (both settings). With the registry's API
// named (--registry-api) the images listed are those it holds under the
// account's namespace; without it the controller keeps the list itself:
// an image is listed once a push token for it has been issued (or the
// debug endpoint names it).
#include <algorithm>

#include "record_json.h"
#include "registry.h"
#include "service.h"

namespace morva::zarnlocal {

namespace {

bool LowerAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A registry repository component: lower-case letters and digits, with
// single ".", "_" or "-" between them.
bool ValidRepository(std::string_view s) {
  if (s.empty() || !LowerAlnum(s.front()) || !LowerAlnum(s.back())) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (!LowerAlnum(s[i]) && !LowerAlnum(s[i - 1])) return false;
    if (!LowerAlnum(s[i]) && s[i] != '.' && s[i] != '_' && s[i] != '-') return false;
  }
  return true;
}

bool ValidTag(std::string_view s) {
  if (s.empty() || s.size() > 128 || s[0] == '.' || s[0] == '-') return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return LowerAlnum(c) || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '-';
  });
}

ImageRec* FindImage(State& s, const std::string& owner, const std::string& name,
                    const std::string& tag) {
  for (auto& i : s.images) {
    if (i.owner == owner && i.name == name && i.tag == tag) return &i;
  }
  return nullptr;
}

// name:tag of the account's images: the registry's when its API is named,
// else the ones push tokens were issued for.
Result<std::vector<std::pair<std::string, std::string>>> AccountImages(Call& c) {
  std::vector<std::pair<std::string, std::string>> out;
  if (c.opts().registryApi.empty()) {
    for (const auto& i : c.state.images) {
      if (i.owner == c.account) out.emplace_back(i.name, i.tag);
    }
    return out;
  }
  auto registry = Registry::Parse(c.opts().registryApi);
  if (registry.err) return registry.err;
  auto repositories = registry.value.Repositories();
  if (repositories.err) return BadGateway(repositories.err.Text());
  std::string prefix = RegistryNamespace(c.account) + "/";
  for (const auto& repo : repositories.value) {
    if (repo.rfind(prefix, 0) != 0) continue;
    auto tags = registry.value.Tags(repo);
    if (tags.err) return BadGateway(tags.err.Text());
    for (auto& tag : tags.value) out.emplace_back(repo.substr(prefix.size()), std::move(tag));
  }
  return out;
}

Result<Reply> GetImageToken(Call& c) {
  const std::string& ref = c.query["image_name"];
  const std::string& scope = c.query["scope"];
  if (scope != "push" && scope != "pull") {
    return InvalidArgs("scope must be push or pull, got \"" + scope + "\"");
  }
  size_t colon = ref.find(':');
  std::string name = ref.substr(0, colon);
  std::string tag = colon == std::string::npos ? "latest" : ref.substr(colon + 1);
  if (!ValidRepository(name) || !ValidTag(tag)) {
    return InvalidArgs("invalid image name \"" + ref +
                       "\": want name[:tag], the name in lower-case letters and digits");
  }
  if (scope == "push") {
    RegisterImage(c, name, tag);
  } else {
    auto images = AccountImages(c);
    if (images.err) return images.err;
    if (std::find(images.value.begin(), images.value.end(), std::pair(name, tag)) ==
        images.value.end()) {
      return NotFound("image " + name + ":" + tag + " is not found");
    }
  }
  std::string full =
      c.opts().registryAddress + "/" + RegistryNamespace(c.account) + "/" + name + ":" + tag;
  return Reply::OfJson(Json{{"image_name", full},
                            {"registry_address", c.opts().registryAddress},
                            {"token", c.opts().registryToken}});
}

// An image's time is when its push token was issued; one the registry
// holds without a token of ours has the epoch's.
Result<Reply> ListImages(Call& c) {
  auto images = AccountImages(c);
  if (images.err) return images.err;
  Json list = Json::array();
  for (const auto& [name, tag] : images.value) {
    const ImageRec* i = FindImage(c.state, c.account, name, tag);
    list.push_back(Json{{"name", name}, {"tag", tag}, {"ctime", c.store().Time(i ? i->ctime : 0)}});
  }
  return Reply::OfJson(list);
}

}  // namespace

void RegisterImage(Call& c, const std::string& name, const std::string& tag) {
  Nanos now = c.store().Now();
  c.state.imagesTouched = true;
  if (ImageRec* i = FindImage(c.state, c.account, name, tag)) {
    i->ctime = now;
  } else {
    c.state.images.push_back({c.account, name, tag, now});
  }
}

void AddImageRoutes(Router& r) {
  r.Add("GET", "/v1/images", "images.list", ListImages);
  r.Add("GET", "/v1/images/token", "images.token", GetImageToken);
}

}  // namespace morva::zarnlocal
