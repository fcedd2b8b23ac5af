// Vexas: registration, description changes and the vexa listings.
#pragma once

#include <string>
#include <vector>

#include "json/codec.h"
#include "records/release.h"

namespace morva::api {

// Name and mode are written even when empty; only an empty description drops its key. Nothing here
// changes case, so Mode must be upper-cased before encoding.
struct VexaArgs {
  std::string Name;
  std::string Mode;  // access mode, sent upper-cased
  std::string Desc;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("name", &VexaArgs::Name), json::Field("mode", &VexaArgs::Mode),
                        json::Field("desc", &VexaArgs::Desc, json::OmitEmpty));
  }
};

// An empty description sends {}.
struct VexaChangeDescArgs {
  std::string Desc;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("desc", &VexaChangeDescArgs::Desc, json::OmitEmpty));
  }
};

// Unlike in VexaArgs, desc carries no OmitEmpty, so an empty description still appears as a key.
struct VexaInfo {
  std::string Desc;
  std::string Mode;
  std::string Name;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("desc", &VexaInfo::Desc), json::Field("mode", &VexaInfo::Mode),
                        json::Field("name", &VexaInfo::Name));
  }
};

struct VexaBrief {
  std::string Mode;
  // The api:: is needed because the member takes the type's own name and hides it within the
  // struct.
  std::vector<api::Release> Release;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("mode", &VexaBrief::Mode),
                        json::Field("releases", &VexaBrief::Release));
  }
};

// Shares the "releases" key with VexaBrief, but each element also carries its "instances" list,
// one entry per region.
struct VexaDetail {
  std::string Mode;
  std::vector<api::ReleaseDetail> ReleaseDetail;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("mode", &VexaDetail::Mode),
                        json::Field("releases", &VexaDetail::ReleaseDetail));
  }
};

}  // namespace morva::api
