// A log search's answer read as it arrives, its records handed on one at a
// time (LogRecordSink) rather than kept: neither the answer's text nor a
// list of its records is held, only the piece of text being read. It is
// read as a LogSearchRet is: the same members, found by the same names,
// checked the same way.
#pragma once

#include <cstddef>

#include "api/operations.h"
#include "base/error.h"
#include "json/reader.h"

namespace morva::api {

// Decodes the answer while refill brings it, into pieces of up to room
// bytes at first (see json::UnmarshalArriving); what follows its value is
// left unread.
Error DecodeLogRecords(size_t room, json::Refill refill, LogRecordSink& sink);

}  // namespace morva::api
