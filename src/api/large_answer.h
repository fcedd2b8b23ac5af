// The pages of the largest answer the controller sends: a log search of up
// to a million records, some 200 MB of text and a record list of 64 bytes
// a record, each written once from its start.
#pragma once

#include "json/large_buffer_observer.h"

namespace morva::api {

// Has the system back the room of a log search's answer and record list
// with large pages where it offers them, and supply the pages of the
// record list ahead of the decode that fills it.
json::LargeBufferObserver& LogAnswerPages();

}  // namespace morva::api
