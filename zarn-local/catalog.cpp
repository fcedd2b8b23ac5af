// The catalogue: the flavors instances run on and the regions releases
// are deployed to. The same for every account.
#include "service.h"

namespace morva::zarnlocal {

void SetDefaultCatalog(State& s) {
  // Some flavors carry a disk text and some do not, as on the platform.
  s.flavors = {
      {"C1M1", 1, 1024, "", ""},
      {"C1M2", 1, 2048, "", ""},
      {"C2M4", 2, 4096, "40GB", ""},
      {"C4M8", 4, 8192, "80GB", ""},
      {"G4M16", 4, 16384, "100GB", "1xT4"},
  };
  s.regions = {
      {"z0", "East China, zone 0"},
      {"z1", "North China, zone 1"},
      {"z2", ""},
  };
}

namespace {

Result<Reply> ListFlavors(Call& c) {
  Json list = Json::array();
  for (const auto& f : c.state.flavors) {
    Json j{{"name", f.name}, {"cpu", f.cpu}, {"memory", f.mem}, {"disk", f.disk}};
    if (!f.gpu.empty()) j["gpu"] = f.gpu;
    list.push_back(std::move(j));
  }
  return Reply::OfJson(list);
}

Result<Reply> ListRegions(Call& c) {
  Json list = Json::array();
  for (const auto& r : c.state.regions) {
    Json j{{"name", r.name}};
    if (!r.desc.empty()) j["desc"] = r.desc;
    list.push_back(std::move(j));
  }
  return Reply::OfJson(list);
}

}  // namespace

void AddCatalogRoutes(Router& r) {
  r.Add("GET", "/v1/flavors", "flavors.list", ListFlavors);
  r.Add("GET", "/v1/regions", "regions.list", ListRegions);
}

}  // namespace morva::zarnlocal
