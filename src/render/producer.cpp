#include "render/producer.h"

#include <utility>

#include "base/terminal_text.h"

namespace morva::render {

void Producer::finish() {
  writer_->Flush();
  if (writer_->lastByte() != '\n') {
    writer_->Write("\n");
    writer_->Flush();
  }
}

void alignProduced(const std::vector<std::string_view>& pieces, Sink sink) {
  ColumnWriter writer(std::move(sink), ColumnWriter::TwoPasses{});
  for (bool again = false;; again = true) {
    Producer out(writer);
    for (std::string_view piece : pieces) out.write(piece);
    out.finish();
    if (again || !writer.Replay()) return;
  }
}

void Producer::writeShown(std::string_view text) {
  if (HasControls(text)) {
    write(EscapeControls(text));
  } else {
    write(text);
  }
}

}  // namespace morva::render
