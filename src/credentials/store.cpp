#include "credentials/store.h"

#include "credentials/encrypt.h"
#include "credentials/key_text.h"
#include "json/codec.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace morva::credentials {
namespace {

constexpr unsigned kDirMode = 0700;
constexpr unsigned kFileMode = 0600;
constexpr char kDigestAuthProperty[] = "digestauth";
// A property is a few short texts; a larger file is none of ours.
constexpr size_t kPropertyLimit = 64 * 1024;

struct digestAuthConf {
  std::string AccessKey;
  std::string SecretKey;
  static constexpr auto JsonFields() {
    return json::Fields(json::Field("access_key", &digestAuthConf::AccessKey),
                        json::Field("secret_key", &digestAuthConf::SecretKey));
  }
};

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  return s;
}

std::string PropertyPath(const std::string& dir, const std::string& property) {
  return dir + "/." + property;
}

}  // namespace

Error SetHiddenFile(const std::string& path) {
  return platform::SetHiddenFile(path);
}

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) { return platform::Getenv(name); };
}

Result<std::string> GetAppDataDir(const std::string& name, const EnvLookup& getenv) {
  std::string base = getenv("LOCALAPPDATA");
  if (base.empty()) base = getenv("APPDATA");
  std::string dir;
  bool hide = base.empty();
  if (!hide) {
    dir = base + "/" + name + "/conf";
  } else {
    std::string home = getenv("HOME");
    if (home.empty()) home = getenv("HOMEDRIVE") + getenv("HOMEPATH");
    dir = home + "/." + Lower(name);
  }
  Error err = platform::MkdirAll(dir, kDirMode);
  if (hide) (void)SetHiddenFile(dir);  // a visible folder still works
  return {dir, err};
}

Error SaveProperty(const std::string& name, const std::string& property, const std::string& value,
                   const EnvLookup& getenv) {
  platform::KeepOutOfCoreFiles();
  Result<std::string> encrypted = encrypt(value);
  if (encrypted.err) return Info(encrypted.err, {"encrypt error"});
  Result<std::string> dir = GetAppDataDir(name, getenv);
  if (dir.err) return Info(dir.err, {"GetAppDataDir failed"});
  Error err = platform::WriteFileAtomic(PropertyPath(*dir, property), *encrypted, kFileMode);
  if (err) return Info(err, {"Save config failed"});
  return {};
}

Result<std::string> LoadProperty(const std::string& name, const std::string& property,
                                 const EnvLookup& getenv) {
  Result<std::string> dir = GetAppDataDir(name, getenv);
  if (dir.err) return Info(dir.err, {"LoadProperty failed"});
  Result<std::string> data =
      platform::ReadRegularFile(PropertyPath(*dir, property), kPropertyLimit);
  if (data.err) return Info(data.err, {"Read config data failed"});
  platform::KeepOutOfCoreFiles();
  Result<std::string> plain = decrypt(*data);
  if (plain.err) return Info(plain.err, {"decrypt error"});
  return plain;
}

Error RemoveProperty(const std::string& name, const std::string& property,
                     const EnvLookup& getenv) {
  Result<std::string> dir = GetAppDataDir(name, getenv);
  if (dir.err) return Info(dir.err, {"RemoveProperty failed"});
  return platform::RemoveFile(PropertyPath(*dir, property));
}

Error SaveDigestAuth(const std::string& accessKey, const std::string& secretKey,
                     const std::string& name, const EnvLookup& getenv) {
  if (Error err = CheckKeyText(accessKey, secretKey, KeyTextError::When::Saving)) return err;
  std::string text = json::Marshal(digestAuthConf{accessKey, secretKey});
  return SaveProperty(name, kDigestAuthProperty, text, getenv);
}

Result<DigestAuth> LoadDigestAuth(const std::string& name, const EnvLookup& getenv) {
  Result<std::string> text = LoadProperty(name, kDigestAuthProperty, getenv);
  if (text.err) return text.err;
  return DecodeDigestAuth(*text);
}

Result<DigestAuth> DecodeDigestAuth(std::string_view plain) {
  digestAuthConf conf;
  Error err = json::Read(plain, [&](json::Value& v) -> Error {
    // The record reader takes null as "nothing to change"; a stored
    // credential must be an object.
    if (v.IsNull()) return json::TypeError(v, "object", nullptr);
    return json::Codec<digestAuthConf>::Decode(v, conf, nullptr);
  });
  if (err) return err;
  err = CheckKeyText(conf.AccessKey, conf.SecretKey, KeyTextError::When::Loading);
  if (err) return err;
  return DigestAuth{conf.AccessKey, conf.SecretKey};
}

}  // namespace morva::credentials
