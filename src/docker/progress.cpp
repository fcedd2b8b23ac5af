#include "docker/progress.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/io.h"
#include "docker/decode.h"

namespace morva::docker {
namespace {

std::string messageText(const JSONMessage& msg) {
  std::string text;
  if (!msg.ID.empty()) text += msg.ID + ": ";
  if (!msg.From.empty()) text += "(from " + msg.From + ") ";
  text += msg.Status;
  if (!msg.Progress.empty()) text += " " + msg.Progress;
  return text;
}

// The drawing state of terminal mode: which line each layer id owns.
// Every drawn line ends with a newline, so the cursor rests at the start
// of the line below the last one.
class Screen {
 public:
  Screen(const WriteFunc& write, bool isTerminal) : write_(write), isTerminal_(isTerminal) {}

  void Draw(const JSONMessage& msg) {
    if (msg.ID.empty() && msg.Status.empty() && msg.Progress.empty() && msg.From.empty()) return;
    std::string text = messageText(msg);
    if (!isTerminal_ || msg.ID.empty()) return newLine(text);
    auto it = lineOf_.find(msg.ID);
    if (it == lineOf_.end()) {
      lineOf_.emplace(msg.ID, lines_);
      return newLine(text);
    }
    std::string up = std::to_string(lines_ - it->second);
    write_("\x1b[" + up + "A\r\x1b[2K" + text + "\r\x1b[" + up + "B");
  }

 private:
  void newLine(const std::string& text) {
    write_(text + "\n");
    ++lines_;
  }

  const WriteFunc& write_;
  bool isTerminal_;
  std::map<std::string, size_t> lineOf_;
  size_t lines_ = 0;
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

Error DisplayJSONMessagesStream(http::Body& in, const WriteFunc& write, int /*terminalFd*/,
                                bool isTerminal, const AuxFunc& aux) {
  Screen screen(write, isTerminal);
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
      if (handle(std::string_view(pending).substr(start, nl - start))) return failure;
      start = nl + 1;
    }
    pending.erase(0, start);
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
