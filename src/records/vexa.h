// Vexas: registration, description changes and the vexa listings.
#pragma once

#include <string>
#include <string_view>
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

// One vexa of the listing. A listing may hold a great many, so their texts
// are not strings of their own: they view the copies, packed in blocks,
// that the VexaList they came in keeps (its answer, three times the size
// of the texts, is let go as it is read).
struct VexaInfo {
  std::string_view Desc;
  std::string_view Mode;
  std::string_view Name;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("desc", &VexaInfo::Desc), json::Field("mode", &VexaInfo::Mode),
                        json::Field("name", &VexaInfo::Name));
  }
};

using VexaList = json::KeptList<VexaInfo, json::TextsIn::kCopies>;

// A vexa's releases, which may be a great many: they view copies of their
// texts and lists that the brief keeps, its answer let go as it is read.
struct VexaBrief {
  std::string Mode;
  std::vector<api::ListedRelease> Release;
  json::TextStorePtr Texts = nullptr;
  static constexpr bool kCopiesTexts = true;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("mode", &VexaBrief::Mode),
                        json::Field("releases", &VexaBrief::Release));
  }
};

// The same with each release's instances.
struct VexaDetail {
  std::string Mode;
  std::vector<api::ListedReleaseDetail> ReleaseDetail;
  json::TextStorePtr Texts = nullptr;
  static constexpr bool kCopiesTexts = true;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("mode", &VexaDetail::Mode),
                        json::Field("releases", &VexaDetail::ReleaseDetail));
  }
};

}  // namespace morva::api
