#include "render/producer.h"

#include "base/terminal_text.h"

namespace morva::render {

void Producer::finish() {
  writer_.Flush();
  if (writer_.lastByte() != '\n') {
    writer_.Write("\n");
    writer_.Flush();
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
