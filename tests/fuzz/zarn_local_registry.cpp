// zarn-local's reading of a registry's answers: any bytes give a list or
// an error, never a crash; an answer with status 404 lists nothing, and a
// list read from a 200 answer is the same whether the body came whole or
// in chunks.
#include <string>
#include <string_view>

#include "registry.h"
#include "support.h"

namespace morva::fuzz {
namespace {

// The body of a 200 answer as the registry sends it, whole or in chunks.
std::string Answer(std::string_view body, bool chunks) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  if (!chunks)
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < body.size(); at += 7) {
    std::string_view piece = body.substr(at, 7);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + std::string(piece) + "\r\n";
  }
  return out + "0\r\n\r\n";
}

void CheckBody(std::string_view body) {
  auto whole = zarnlocal::RegistryList(Answer(body, false), "tags");
  auto chunked = zarnlocal::RegistryList(Answer(body, true), "tags");
  ExpectSame(whole.err, chunked.err, "chunks read as the whole");
  Expect(whole.err || whole.value == chunked.value, "chunks give the same list");
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)morva::zarnlocal::RegistryList(text, "repositories");
  auto missing =
      morva::zarnlocal::RegistryList("HTTP/1.1 404 Not Found\r\n\r\n" + std::string(text), "tags");
  morva::fuzz::Expect(!missing.err && missing.value.empty(), "a 404 lists nothing");
  morva::fuzz::CheckBody(text);
  return 0;
}
