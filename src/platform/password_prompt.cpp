#include "platform/password_prompt.h"

namespace morva::platform {

const Error ErrInterrupted = NewError("interrupted");
const Error ErrMaxLengthExceeded = NewError("maximum byte limit (512) exceeded");

namespace {

// Removes the last UTF-8 character, continuation bytes included.
void dropLastChar(std::string& s) {
  while (!s.empty()) {
    auto c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) return;
  }
}

}  // namespace

Result<std::string> ReadMaskedInput(ByteReader& in) {
  std::string secret;
  size_t count = 0;  // every byte before the end of the line, edits included
  for (;;) {
    Result<unsigned char> b = in.ReadByte();
    if (b.err) return b.err;
    switch (*b) {
      case '\r':
      case '\n':
        return secret;
      case 3:
        return ErrInterrupted;
      case 8:
      case 127:
        dropLastChar(secret);
        break;
      case 0:
        break;
      default:
        secret.push_back(static_cast<char>(*b));
    }
    if (++count > kMaxPasswordBytes) return ErrMaxLengthExceeded;
  }
}

}  // namespace morva::platform
