#include "httpclient/winhttp_proxy_windows.h"

#include <winhttp.h>

#include <map>
#include <mutex>
#include <optional>

#include "platform/process.h"
#include "platform/wide_string_windows.h"

namespace morva::httpclient {
namespace {

// The user's settings as the system reports them.
struct UserSettings {
  bool autoDetect = false;
  std::wstring autoConfigUrl;
  std::wstring proxy;
  std::wstring bypass;
  bool operator<(const UserSettings& o) const {
    return std::tie(autoDetect, autoConfigUrl, proxy, bypass) <
           std::tie(o.autoDetect, o.autoConfigUrl, o.proxy, o.bypass);
  }
};

// The text of a string the system allocated, which is freed.
std::wstring take(LPWSTR text) {
  if (text == nullptr) return {};
  std::wstring out = text;
  GlobalFree(text);
  return out;
}

UserSettings readUserSettings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
  UserSettings s;
  s.autoDetect = config.fAutoDetect != FALSE;
  s.autoConfigUrl = take(config.lpszAutoConfigUrl);
  s.proxy = take(config.lpszProxy);
  s.bypass = take(config.lpszProxyBypass);
  return s;
}

// Systems before Windows 8.1 refuse the access type; Wine takes it and
// then connects directly, whatever the settings say.
bool automaticProxyAvailable() {
  static const bool available = [] {
    if (platform::RunsUnderWine()) return false;
    HINTERNET probe = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
    if (probe != nullptr) WinHttpCloseHandle(probe);
    return probe != nullptr;
  }();
  return available;
}

// What the detected or the configured script answers for url; nothing when
// the settings name no script or it cannot be had, which leaves the proxy
// server of the settings, as in the system's own programs.
std::optional<Route> scriptRoute(const UserSettings& s, const std::wstring& url) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (s.autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!s.autoConfigUrl.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = s.autoConfigUrl.c_str();
  }
  if (options.dwFlags == 0) return std::nullopt;
  options.fAutoLogonIfChallenged = TRUE;
  // A synchronous session of its own, which fetches the script directly.
  HINTERNET resolver = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
  if (resolver == nullptr) return std::nullopt;
  WINHTTP_PROXY_INFO info{};
  bool answered = WinHttpGetProxyForUrl(resolver, url.c_str(), &options, &info);
  WinHttpCloseHandle(resolver);
  if (!answered) return std::nullopt;
  Route route{info.dwAccessType, take(info.lpszProxy), take(info.lpszProxyBypass)};
  if (route.access != WINHTTP_ACCESS_TYPE_NAMED_PROXY || route.proxy.empty()) {
    return Route{WINHTTP_ACCESS_TYPE_NO_PROXY, L"", L""};
  }
  return route;
}

Route readRoute(const UserSettings& s, const http::Url& url) {
  if (auto route = scriptRoute(s, platform::Widen(url.String()))) return *route;
  if (!s.proxy.empty()) return {WINHTTP_ACCESS_TYPE_NAMED_PROXY, s.proxy, s.bypass};
  // Settings that name nothing leave the machine's WinHTTP setting.
  return {WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, L"", L""};
}

}  // namespace

Route UserRoute(const http::Url& url) {
  if (automaticProxyAvailable()) return {WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, L"", L""};
  // A script is asked once per host for the settings in force; finding
  // none (a failed detection) can take seconds.
  static std::mutex mu;
  static std::map<std::tuple<UserSettings, std::string, std::string>, Route> known;
  UserSettings settings = readUserSettings();
  auto key = std::make_tuple(settings, url.scheme, url.host);
  {
    std::lock_guard lock(mu);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
  }
  Route route = readRoute(settings, url);
  std::lock_guard lock(mu);
  known.emplace(std::move(key), route);
  return route;
}

}  // namespace morva::httpclient
