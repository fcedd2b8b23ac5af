// The user's own proxy settings (Settings, Network, Proxy) for the WinHTTP
// transport, where the proxy variables of proxy.h name none.
#pragma once

#include <windows.h>

#include <string>
#include <tuple>

#include "http/url.h"

namespace morva::httpclient {

// How a request reaches its host: the WinHTTP access type of the session
// it goes out on, with the proxy list and the bypass list of a named proxy.
struct Route {
  DWORD access = 0;
  std::wstring proxy;
  std::wstring bypass;
  bool operator<(const Route& o) const {
    return std::tie(access, proxy, bypass) < std::tie(o.access, o.proxy, o.bypass);
  }
};

// The route the user's settings give a request to url. Where WinHTTP finds
// them itself (its automatic proxy, from Windows 8.1 on, not under Wine),
// that is the route; otherwise they are read and followed here: the
// automatic detection and the setup script, whose answer is asked for url,
// then the proxy server with its bypass list, else the machine's WinHTTP
// setting. The caller keeps loopback hosts off it.
Route UserRoute(const http::Url& url);

}  // namespace morva::httpclient
