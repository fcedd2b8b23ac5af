// The pages of the largest answer the controller sends: a log search of up
// to a million records, whose record list (64 bytes a record) is tens of
// megabytes written once from its start.
#pragma once

#include "json/fresh_room.h"

namespace morva::api {

// Has the system supply the pages of a log search's record list ahead of
// the decode that fills it, as large pages where it offers them.
json::FreshRoom& LogRecordPages();

}  // namespace morva::api
