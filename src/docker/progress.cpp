#include "docker/progress.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/io.h"
#include "docker/decode.h"
#include "platform/console.h"

namespace morva::docker {
namespace {

// The width from which a layer's line keeps the daemon's progress bar.
constexpr size_t kBarColumns = 110;

// A message is a line of JSON of a few hundred bytes: one that grows past
// this without ending is not waited for.
constexpr size_t kMessageLimit = 1 << 20;

Error messageTooLarge() {
  return NewError("a progress message of the Docker daemon is larger than 1 MiB");
}

std::string messageText(const JSONMessage& msg, std::string_view progress) {
  std::string text;
  if (!msg.ID.empty()) text += msg.ID + ": ";
  if (!msg.From.empty()) text += "(from " + msg.From + ") ";
  text += msg.Status;
  if (!progress.empty()) text += " " + std::string(progress);
  return text;
}

bool continuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One column per character.
size_t columns(std::string_view text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return !continuationByte(c); });
}

// The first n characters of text.
std::string_view cutToColumns(std::string_view text, size_t n) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (continuationByte(text[i])) continue;
    if (n-- == 0) return text.substr(0, i);
  }
  return text;
}

// The daemon's progress text ("[=====>    ]  4.2MB/31MB") without its bar.
std::string_view withoutBar(std::string_view progress) {
  if (progress.empty() || progress.front() != '[') return progress;
  size_t end = progress.find("] ");
  return end == std::string_view::npos ? progress : progress.substr(end + 2);
}

// The drawing state of terminal mode: which screen row each layer id
// owns. Every drawn line ends with a newline, so the cursor rests at the
// start of the row below the last one. On a terminal of known width a
// layer's line is kept to one row, so that it is redrawn in place: the
// bar goes first, then the end of the line; other lines are drawn whole
// and counted by the rows they wrap into.
class Screen {
 public:
  Screen(const WriteFunc& write, bool isTerminal, size_t width)
      : write_(write), isTerminal_(isTerminal), width_(isTerminal ? width : 0) {}

  void Draw(const JSONMessage& msg) {
    if (msg.ID.empty() && msg.Status.empty() && msg.Progress.empty() && msg.From.empty()) return;
    if (!isTerminal_ || msg.ID.empty()) return newLine(messageText(msg, msg.Progress));
    std::string text = layerLine(msg);
    auto it = rowOf_.find(msg.ID);
    if (it == rowOf_.end()) {
      rowOf_.emplace(msg.ID, rows_);
      return newLine(text);
    }
    std::string up = std::to_string(rows_ - it->second);
    write_("\x1b[" + up + "A\r\x1b[2K" + text + "\r\x1b[" + up + "B");
  }

 private:
  std::string layerLine(const JSONMessage& msg) const {
    std::string text = messageText(msg, msg.Progress);
    if (width_ == 0) return text;
    // The last column is left free: terminals differ in when writing
    // there wraps.
    size_t room = width_ - 1;
    if (width_ < kBarColumns || columns(text) > room) {
      text = messageText(msg, withoutBar(msg.Progress));
    }
    return std::string(cutToColumns(text, room));
  }

  void newLine(const std::string& text) {
    write_(text + "\n");
    size_t cols = columns(text);
    rows_ += width_ == 0 || cols <= width_ ? 1 : (cols + width_ - 1) / width_;
  }

  const WriteFunc& write_;
  bool isTerminal_;
  size_t width_;  // 0 when not known
  std::map<std::string, size_t> rowOf_;
  size_t rows_ = 0;
};

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

Error MessageError(const JSONMessage& msg) {
  if (msg.ErrorDetail && msg.ErrorDetail->Code == 401) {
    return NewError("Authentication is required.");
  }
  if (msg.ErrorDetail && !msg.ErrorDetail->Message.empty()) {
    return NewError(msg.ErrorDetail->Message);
  }
  return NewError(msg.ErrorMessage);
}

Error DisplayJSONMessagesStream(http::Body& in, const WriteFunc& write, int terminalFd,
                                bool isTerminal, const AuxFunc& aux) {
  int width = isTerminal ? platform::TerminalWidth(terminalFd) : 0;
  return DrawJSONMessages(in, write, isTerminal, width, aux);
}

Error DrawJSONMessages(http::Body& in, const WriteFunc& write, bool isTerminal, int width,
                       const AuxFunc& aux) {
  Screen screen(write, isTerminal, width > 0 ? static_cast<size_t>(width) : 0);
  // Handles one message; true when it ends the stream with an error.
  Error failure;
  auto handle = [&](std::string_view line) {
    if (blank(line)) return false;
    auto msg = DecodeJSONMessage(line);
    if (!msg.ok()) {
      failure = msg.err;
      return true;
    }
    if (msg->ReportsError()) {
      failure = MessageError(*msg);
      return true;
    }
    if (msg->Aux && aux) {
      aux(*msg);
    } else {
      screen.Draw(*msg);
    }
    return false;
  };

  std::string pending;
  size_t scanned = 0;  // leading bytes of pending known to hold no newline
  char buf[32 * 1024];
  for (;;) {
    auto got = in.Read(buf, sizeof buf);
    pending.append(buf, got.value);
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', std::max(start, scanned))) != std::string::npos;) {
      if (nl - start > kMessageLimit) return messageTooLarge();
      if (handle(std::string_view(pending).substr(start, nl - start))) return failure;
      start = nl + 1;
    }
    pending.erase(0, start);
    if (pending.size() > kMessageLimit) return messageTooLarge();
    scanned = pending.size();
    if (got.err.Is(ErrEOF)) break;
    if (got.err) return got.err;
  }
  // The last message may lack its newline; one that does not decode was
  // cut off by the end of the stream.
  if (blank(pending)) return {};
  if (!DecodeJSONMessage(pending).ok()) return ErrUnexpectedEOF;
  handle(pending);
  return failure;
}

}  // namespace morva::docker
