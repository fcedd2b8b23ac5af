// What the platform offers: flavors, regions, stored images and registry
// tokens for them.
#pragma once

#include <cstdint>
#include <string>

#include "chrono/time.h"
#include "json/codec.h"

namespace morva::api {

struct Flavor {
  std::string Name;
  uint32_t Cpu = 0;  // processors
  uint32_t Mem = 0;  // megabytes
  std::string Disk;
  std::string Gpu;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("name", &Flavor::Name), json::Field("cpu", &Flavor::Cpu),
                        json::Field("memory", &Flavor::Mem), json::Field("disk", &Flavor::Disk),
                        json::Field("gpu", &Flavor::Gpu, json::OmitEmpty));
  }
};

struct Region {
  std::string Name;
  std::string Desc;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("name", &Region::Name),
                        json::Field("desc", &Region::Desc, json::OmitEmpty));
  }
};

struct Image {
  std::string Name;
  std::string Tag;
  Time Ctime;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("name", &Image::Name), json::Field("tag", &Image::Tag),
                        json::Field("ctime", &Image::Ctime));
  }
};

// Query of a registry token; ImageName is the last path component of the
// image reference, tag included; Scope is "push" or "pull".
struct ImageTokenArgs {
  std::string ImageName;
  std::string Scope;
  static constexpr auto QueryFields() {
    return json::Fields(json::Field("image_name", &ImageTokenArgs::ImageName),
                        json::Field("scope", &ImageTokenArgs::Scope));
  }
};

struct ImageToken {
  std::string ImageName;
  std::string RegistryAddress;
  std::string Token;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("image_name", &ImageToken::ImageName),
                        json::Field("registry_address", &ImageToken::RegistryAddress),
                        json::Field("token", &ImageToken::Token));
  }
};

}  // namespace morva::api
