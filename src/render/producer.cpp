#include "render/producer.h"

namespace morva::render {

void Producer::finish() {
  writer_.Flush();
  if (writer_.lastByte() != '\n') {
    writer_.Write("\n");
    writer_.Flush();
  }
}

}  // namespace morva::render
