#include "http/read_up_to.h"

#include <algorithm>

#include "base/io.h"

namespace morva::http {

Result<std::string> ReadUpTo(Body& body, size_t limit, bool& more) {
  std::string text;
  char buf[16 << 10];
  more = false;
  for (;;) {
    const size_t want = std::min(sizeof buf, limit + 1 - text.size());
    Result<size_t> r = body.Read(buf, want);
    text.append(buf, std::min(r.value, want));
    if (text.size() > limit) {
      text.resize(limit);
      more = true;
      return text;
    }
    if (r.err.Is(ErrEOF)) return text;
    if (r.err) return r.err;
  }
}

}  // namespace morva::http
