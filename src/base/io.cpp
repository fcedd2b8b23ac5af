#include "base/io.h"

namespace morva {

const Error ErrEOF = NewError("EOF");
const Error ErrUnexpectedEOF = NewError("unexpected EOF");
const Error ErrInvalidArgument = NewError("invalid argument");

}  // namespace morva
