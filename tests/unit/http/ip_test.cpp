/*
 * Checks the address and network parsers against tables of text. Hex spells out the 16 bytes of a
 * parsed address, so the first test can compare the stored form itself, with an IPv4 address in
 * its IPv4-mapped place after ten zero bytes and ffff. The loopback, family and network tests then
 * rely on that one form, and the refusal tables list text that must give no value.
 */
#include "http/ip.h"

#include <gtest/gtest.h>

namespace morva::http {
namespace {

std::string Hex(const IP& ip) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : ip.bytes) {
    // High four bits first: 0x7f gives 7 from 0x7f >> 4, then f from 0x7f & 15.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(IPTest, ParsesBothFamiliesIntoOneForm) {
  const struct {
    std::string text, hex;
  } cases[] = {
      {"127.0.0.1", "00000000000000000000ffff7f000001"},
      {"0.0.0.0", "00000000000000000000ffff00000000"},
      {"255.255.255.255", "00000000000000000000ffffffffffff"},
      {"::1", "00000000000000000000000000000001"},
      {"::", "00000000000000000000000000000000"},
      {"1::", "00010000000000000000000000000000"},
      {"fe80::1:2", "fe800000000000000000000000010002"},
      {"2001:DB8:0:0:1:0:0:1", "20010db8000000000001000000000001"},
      {"::ffff:10.0.0.1", "00000000000000000000ffff0a000001"},
      {"1:2:3:4:5:6:1.2.3.4", "00010002000300040005000601020304"},
  };
  for (const auto& c : cases) {
    auto ip = ParseIP(c.text);
    ASSERT_TRUE(ip) << c.text;
    EXPECT_EQ(Hex(*ip), c.hex) << c.text;
  }
  EXPECT_EQ(ParseIP("::ffff:127.0.0.1"), ParseIP("127.0.0.1"));
}

TEST(IPTest, RefusesWhatIsNoAddress) {
  for (const char* text : {"",           "localhost",     "1.2.3",
                           "1.2.3.4.5",  "256.0.0.1",     "01.2.3.4",
                           "1.2.3.4 ",   "1..2.3",        "[::1]",
                           "::1%eth0",   ":::",           "1:2",
                           "1::2::3",    "12345::",       "1:2:3:4:5:6:7:8:9",
                           "::1:",       ":1::",          "1:2:3:4:5:6:7::8",
                           "1.2.3.4::",  "1:2:3:1.2.3.4", "g::1",
                           "example.com"}) {
    EXPECT_FALSE(ParseIP(text)) << text;
  }
}

TEST(IPTest, LoopbackIsAllOf127AndOnly1OfIPv6) {
  for (const char* text : {"127.0.0.1", "127.255.0.9", "::1", "::ffff:127.0.0.2"}) {
    EXPECT_TRUE(ParseIP(text)->IsLoopback()) << text;
  }
  for (const char* text : {"128.0.0.1", "126.255.255.255", "::2", "::", "1::1", "10.0.0.1"}) {
    EXPECT_FALSE(ParseIP(text)->IsLoopback()) << text;
  }
  EXPECT_TRUE(ParseIP("10.1.2.3")->IsV4());
  EXPECT_FALSE(ParseIP("::1")->IsV4());
}

TEST(IPTest, NetworksContainTheirPrefixOnly) {
  const struct {
    std::string net, ip;
    bool in;
  } cases[] = {
      {"10.0.0.0/8", "10.255.1.2", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"192.168.1.0/25", "192.168.1.127", true},
      {"192.168.1.0/25", "192.168.1.128", false},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"0.0.0.0/0", "::1", false},
      {"1.2.3.4/32", "1.2.3.4", true},
      {"1.2.3.4/32", "1.2.3.5", false},
      {"fd00::/8", "fd12::1", true},
      {"fd00::/8", "fe00::1", false},
      {"::/0", "10.0.0.1", true},
  };
  for (const auto& c : cases) {
    auto net = ParseCIDR(c.net);
    ASSERT_TRUE(net) << c.net;
    EXPECT_EQ(net->Contains(*ParseIP(c.ip)), c.in) << c.net << " " << c.ip;
  }
  for (const char* text : {"10.0.0.0", "10.0.0.0/33", "::/129", "10.0.0.0/-1", "10.0.0.0/", "x/8",
                           "10.0.0.0/8x", "10.0.0.0/+8"}) {
    EXPECT_FALSE(ParseCIDR(text)) << text;
  }
}

}  // namespace
}  // namespace morva::http
