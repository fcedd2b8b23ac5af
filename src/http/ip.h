// IP address literals, as URLs and proxy exclusion lists write them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morva::http {

// An IPv4 or IPv6 address; an IPv4 address is held in its IPv4-mapped
// IPv6 form (::ffff:a.b.c.d), so that both kinds compare alike.
struct IP {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const IP&) const = default;
  bool IsV4() const;
  // 127.0.0.0/8 or ::1.
  bool IsLoopback() const;
};

// "10.0.0.1", "::1", "fe80::1:2", "::ffff:10.0.0.1"; nothing for any other
// text (a host name, brackets, a zone, leading zeros in an IPv4 part).
std::optional<IP> ParseIP(std::string_view text);

// A network in CIDR notation: "10.0.0.0/8", "fd00::/8".
struct IPNet {
  IP ip;
  int bits = 0;  // of the 128-bit form
  bool Contains(const IP& ip) const;
};

std::optional<IPNet> ParseCIDR(std::string_view text);

}  // namespace morva::http
