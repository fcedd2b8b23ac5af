// Draws the daemon's JSON progress stream of a push or pull.
#pragma once

#include <functional>
#include <string_view>

#include "base/error.h"
#include "docker/types.h"
#include "http/message.h"

namespace morva::docker {

using WriteFunc = std::function<void(std::string_view)>;
using AuxFunc = std::function<void(const JSONMessage&)>;

// Reads messages from in to its end and draws them through write. In
// terminal mode every layer id keeps one line that is redrawn in place with
// cursor movement, sized to the width of the terminal on terminalFd when
// it can be read; messages without an id become plain lines. Otherwise
// each message is printed as a line of its own. Messages with auxiliary
// data go to aux when it is set and are not drawn.
//
// Returns no error when the stream ends normally; otherwise the error of
// the first message reporting one (stopping there), or the error of reading
// or decoding the stream.
Error DisplayJSONMessagesStream(http::Body& in, const WriteFunc& write, int terminalFd,
                                bool isTerminal, const AuxFunc& aux);

// DisplayJSONMessagesStream for a terminal of width columns, 0 when that
// is not known (each line is then drawn whole).
Error DrawJSONMessages(http::Body& in, const WriteFunc& write, bool isTerminal, int width,
                       const AuxFunc& aux);

// The error a message reports: "Authentication is required." for code 401.
Error MessageError(const JSONMessage& msg);

}  // namespace morva::docker
