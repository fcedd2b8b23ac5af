// The user's proxy settings, written where Settings, Network, Proxy keeps
// them (the current user's DefaultConnectionSettings), followed by the
// WinHTTP transport when the proxy variables name none: the proxy server
// and its bypass list, the configuration script, and loopback hosts, which
// are never proxied. The settings in force before are put back.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/io.h"
#include "canned_answer_server.h"
#include "http/message.h"
#include "httpclient/curl_transport.h"

namespace morva::httpclient {
namespace {

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kSettings[] = L"DefaultConnectionSettings";

// The connection's flags in DefaultConnectionSettings.
constexpr DWORD kDirect = 0x1, kProxyServer = 0x2, kScript = 0x4;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The proxy's view of a request for the controller's list of regions,
// with or without the default port.
bool proxiedRegions(const std::string& got) {
  return std::regex_search(
      got, std::regex("^GET http://zarn\\.example(:80)?/v1/regions HTTP/1\\.1\r\n"));
}

// A host that no proxy of the tests is for: reached directly, it is not
// found (or some other server answers), never with the proxies' "ok".
const std::string kElsewhere = "http://build.internal.example/v1/regions";

// Ends the desktop processes (explorer.exe) started for this process, as
// Wine starts one for the first program that evaluates a configuration
// script: it would outlive the test holding the test's output, and the
// runner reading that output would wait for it. Windows starts none.
void endDesktopsStartedHere() {
  HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (all == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(all, &entry); more; more = Process32NextW(all, &entry)) {
    if (entry.th32ParentProcessID != GetCurrentProcessId() ||
        _wcsicmp(entry.szExeFile, L"explorer.exe") != 0) {
      continue;
    }
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(p, 0);
      CloseHandle(p);
    }
  }
  CloseHandle(all);
}

class UserProxy : public ::testing::Test {
 protected:
  // The settings are the user's, one for all: tests run at the same time
  // in other processes take turns.
  void SetUp() override {
    turn_ = CreateMutexW(nullptr, FALSE, L"morva-user-proxy-test");
    ASSERT_NE(turn_, nullptr);
    WaitForSingleObject(turn_, INFINITE);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD size = 0;
    if (RegQueryValueExW(key_, kSettings, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size);
      RegQueryValueExW(key_, kSettings, nullptr, nullptr, saved_->data(), &size);
    }
  }
  void TearDown() override {
    if (saved_) {
      RegSetValueExW(key_, kSettings, 0, REG_BINARY, saved_->data(),
                     static_cast<DWORD>(saved_->size()));
    } else {
      RegDeleteValueW(key_, kSettings);
    }
    RegCloseKey(key_);
    endDesktopsStartedHere();
    ReleaseMutex(turn_);
    CloseHandle(turn_);
  }

  // The settings' binary form: version, change counter and flags, then the
  // proxy server, the bypass list and the script's URL, each after its
  // length, then the detection's state, left empty.
  void set(DWORD flags, const std::string& proxy, const std::string& bypass,
           const std::string& script) {
    std::vector<BYTE> blob;
    auto word = [&](DWORD v) {
      for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    auto text = [&](const std::string& s) {
      word(static_cast<DWORD>(s.size()));
      blob.insert(blob.end(), s.begin(), s.end());
    };
    word(0x46);
    word(++counter_);
    word(flags);
    text(proxy);
    text(bypass);
    text(script);
    blob.resize(blob.size() + 32, 0);
    ASSERT_EQ(RegSetValueExW(key_, kSettings, 0, REG_BINARY, blob.data(),
                             static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
  }

  // A transport that sees no proxy variables.
  static CurlTransport transport() {
    TransportOptions options;
    options.proxies = ProxyEnvironment{};
    return CurlTransport(options);
  }

  // GET url: the answer's body, or the error.
  static std::string get(CurlTransport& t, const std::string& url) {
    http::Request req;
    req.method = "GET";
    req.url = http::Url::Parse(url).value;
    auto resp = t.RoundTrip(req);
    if (resp.err) return "error: " + resp.err.Text();
    std::string body(16, '\0');
    Result<size_t> n = (*resp)->body->Read(body.data(), body.size());
    body.resize(*n);
    EXPECT_FALSE((*resp)->body->Close());
    return body;
  }

  // Asks for the controller's regions and for kElsewhere: only the first
  // goes through proxy.
  static void expectOnlyTheControllerProxied(CannedAnswerServer& proxy) {
    CurlTransport t = transport();
    EXPECT_EQ(get(t, "http://zarn.example/v1/regions"), "ok");
    EXPECT_NE(get(t, kElsewhere), "ok");
    std::string got = proxy.arrived();
    EXPECT_TRUE(proxiedRegions(got)) << got;
    EXPECT_EQ(got.find("build.internal.example"), std::string::npos) << got;
  }

  HANDLE turn_ = nullptr;
  HKEY key_ = nullptr;
  std::optional<std::vector<BYTE>> saved_;
  DWORD counter_ = 0;
};

TEST_F(UserProxy, TheProxyServerAndItsBypassList) {
  CannedAnswerServer proxy(kOk, false, 2);
  set(kDirect | kProxyServer, "127.0.0.1:" + std::to_string(proxy.port()),
      "*.internal.example;<local>", "");
  expectOnlyTheControllerProxied(proxy);
}

TEST_F(UserProxy, TheConfigurationScriptChoosesPerHost) {
  CannedAnswerServer proxy(kOk, false, 2);
  std::string script =
      "function FindProxyForURL(url, host) {\n"
      "  if (host == \"zarn.example\") return \"PROXY 127.0.0.1:" +
      std::to_string(proxy.port()) +
      "\";\n"
      "  return \"DIRECT\";\n"
      "}\n";
  CannedAnswerServer pac(
      "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
      "Content-Length: " +
          std::to_string(script.size()) + "\r\n\r\n" + script,
      false, 4);
  set(kDirect | kScript, "", "", pac.url("/proxy.pac"));
  expectOnlyTheControllerProxied(proxy);
  EXPECT_EQ(pac.arrived().rfind("GET /proxy.pac HTTP/1.1\r\n", 0), 0u) << pac.arrived();
}

TEST_F(UserProxy, LoopbackHostsAreReachedDirectly) {
  CannedAnswerServer proxy(kOk, false, 1);
  CannedAnswerServer controller(kOk);
  set(kDirect | kProxyServer, "127.0.0.1:" + std::to_string(proxy.port()), "", "");
  CurlTransport t = transport();
  EXPECT_EQ(get(t, controller.url("/v1/regions")), "ok");
  EXPECT_EQ(controller.arrived().rfind("GET /v1/regions HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(proxy.arrived(), "");
}

}  // namespace
}  // namespace morva::httpclient
