#include "json/reader.h"

#include <algorithm>
#include <charconv>

#include "base/compiler.h"
#include "base/io.h"
#include "json/scan.h"
#include "json/unescape.h"

namespace morva::json {

// What every value of one document shares: where reading stands.
struct Value::Context {
  Context(TextStore* store, const char* begin, const char* end)
      : store(store),
        copies(store != nullptr && store->copies()),
        end(end),
        pos(begin),
        piece(begin) {}

  TextStore* store;  // null when strings cannot be read as views
  // Texts are copied into the store, and nothing views the document.
  bool copies;
  const char* end;     // one past the text at hand
  const char* pos;     // where the next token is looked for
  const char* piece;   // where the piece being read starts
  size_t before = 0;   // bytes of text before that piece
  unsigned depth = 0;  // containers being read
  LargeBufferObserver* largeBuffers = nullptr;
  // Set while the text arrives: the document it arrives in and where
  // more is asked for.
  Document* arriving = nullptr;
  const Refill* refill = nullptr;
  Error fillError;  // why the text stopped arriving, when it failed

  size_t OffsetOf(const char* p) const { return before + static_cast<size_t>(p - piece); }
  size_t Arrived() const { return arriving ? arriving->size() : OffsetOf(end); }

  // Asks for more text at end; false when there is no more. The token
  // being read, from token on, is kept in one piece: when the piece is
  // full it is carried to the start of the next, and token follows it.
  bool More(const char*& token) {
    // A source that keeps handing over nothing without saying why is given
    // up on rather than asked forever.
    for (int attempts = 0; refill != nullptr && attempts < 100; ++attempts) {
      if (arriving->freeBytes() == 0) NextPiece(token);
      const size_t room = arriving->freeBytes();
      Result<size_t> r = (*refill)(arriving->end(), room);
      const size_t got = std::min(r.value, room);
      arriving->Fill(got);
      end += got;
      if (r.err && !r.err.Is(ErrEOF)) fillError = r.err;
      if (r.err) refill = nullptr;
      if (got > 0) return true;
    }
    refill = nullptr;
    return false;
  }

  void NextPiece(const char*& token) {
    const auto carry = static_cast<size_t>(end - token);
    before = OffsetOf(token);
    const size_t room = arriving->NextFreeBytes(carry);
    piece = arriving->NewPiece(carry, room);
    if (largeBuffers != nullptr) largeBuffers->Reserved(const_cast<char*>(piece), carry + room);
    token = piece;
    end = piece + carry;
    // Without a store, or with one of copies, nothing views the text once
    // read: it is let go.
    if (store == nullptr || copies) arriving->DropPassed(largeBuffers);
  }
};

namespace {

using Context = Value::Context;
using scan::Fault;

Error EndOfInput() {
  return NewError("unexpected end of JSON input");
}

Error InvalidCharacter(const char* at, const Context& ctx, std::string_view where) {
  if (at == ctx.end) return EndOfInput();
  std::string text = "invalid character " + scan::Quoted(*at) + " ";
  text.append(where);
  return SyntaxError(text);
}

// The error of a token starting at begin that scan found a fault in at at.
Error TokenError(Fault fault, const char* begin, const char* at, const Context& ctx) {
  switch (fault) {
    case Fault::kNone:
      break;
    case Fault::kEnd:
      return EndOfInput();
    case Fault::kControl:
      return InvalidCharacter(at, ctx, "in string literal");
    case Fault::kEscape:
      return InvalidCharacter(at, ctx, "in string escape code");
    case Fault::kNumber:
      return SyntaxError("invalid number literal " + std::string(begin, at));
    case Fault::kLiteral:
      return InvalidCharacter(at, ctx, "in literal");
  }
  return {};
}

bool StartsNumber(char c) {
  return c == '-' || (c >= '0' && c <= '9');
}

// The first byte from p that is not a blank, asking for more text while
// there are only blanks; ctx.end when the text ends first.
const char* NextTokenArriving(Context& ctx, const char* p) {
  for (;;) {
    p = scan::SkipBlanks(p, ctx.end);
    if (p != ctx.end || !ctx.More(p)) return p;
  }
}

MORVA_ALWAYS_INLINE const char* NextToken(Context& ctx, const char* p) {
  if (p != ctx.end && !scan::IsBlank(*p)) return p;  // compact text
  return NextTokenArriving(ctx, p);
}

// The tokens below start at p (or quote), which follows the token when it
// is carried into a new piece; what was scanned of it is then found again
// from there.

// The rest of a string that the text at hand ended in, scanned on as more
// text arrives.
scan::StringEnd StringArriving(Context& ctx, const char*& quote, scan::StringEnd s) {
  bool escaped = s.escaped;
  bool invalid = s.invalid;
  while (s.fault == Fault::kEnd) {
    const auto scanned = static_cast<size_t>(s.next - quote);
    const bool more = ctx.More(quote);
    // Scanned again also without more text: the token may have moved.
    s = scan::ScanString(quote + scanned, ctx.end);
    escaped = escaped || s.escaped;
    invalid = invalid || s.invalid;
    if (!more) break;
  }
  s.escaped = escaped;
  s.invalid = invalid;
  return s;
}

// The string whose opening quote is at quote.
MORVA_ALWAYS_INLINE scan::StringEnd StringAt(Context& ctx, const char*& quote) {
  const scan::StringEnd s = scan::String(quote + 1, ctx.end);
  if (s.fault != Fault::kEnd) return s;
  return StringArriving(ctx, quote, s);
}

scan::TokenEnd NumberAt(Context& ctx, const char*& p) {
  const char* q = scan::NumberEnd(p, ctx.end);
  while (q == ctx.end) {
    const auto scanned = static_cast<size_t>(q - p);
    const bool more = ctx.More(p);
    q = scan::NumberEnd(p + scanned, ctx.end);
    if (!more) break;
  }
  return {q, scan::ValidNumber(p, q) ? Fault::kNone : Fault::kNumber};
}

scan::TokenEnd LiteralAt(Context& ctx, const char*& p, std::string_view word) {
  scan::TokenEnd t = scan::Literal(p, ctx.end, word);
  while (t.fault == Fault::kEnd) {
    const bool more = ctx.More(p);
    t = scan::Literal(p, ctx.end, word);
    if (!more) break;
  }
  return t;
}

}  // namespace

struct ValueAccess {
  // Reads the value at ctx.pos into v: a scalar whole, a container up to
  // its opening bracket.
  MORVA_ALWAYS_INLINE static Error Start(Context& ctx, Value& v) {
    const char* p = ctx.pos;
    v.context_ = &ctx;
    v.begin_ = p;
    v.views_ = ctx.store != nullptr;
    v.copies_ = ctx.copies;
    if (p == ctx.end) return EndOfInput();
    if (*p == '"') {
      const scan::StringEnd s = StringAt(ctx, v.begin_);
      if (s.fault != Fault::kNone) return TokenError(s.fault, v.begin_, s.next, ctx);
      v.kind_ = Kind::kString;
      v.escaped_ = s.escaped || s.invalid;
      v.invalid_ = s.invalid;
      v.end_ = s.next;
    } else if (*p == '{' || *p == '[') {
      v.kind_ = *p == '{' ? Kind::kObject : Kind::kArray;
      v.end_ = p + 1;
      v.opened_ = ctx.OffsetOf(v.end_);
    } else if (Error err = StartOther(ctx, v)) {
      return err;
    }
    ctx.pos = v.end_;
    return {};
  }

  static Error StartOther(Context& ctx, Value& v) {
    const char c = *v.begin_;
    scan::TokenEnd t;
    if (c == 't' || c == 'f') {
      v.kind_ = Kind::kBool;
      t = LiteralAt(ctx, v.begin_, c == 't' ? "true" : "false");
    } else if (c == 'n') {
      v.kind_ = Kind::kNull;
      t = LiteralAt(ctx, v.begin_, "null");
    } else if (StartsNumber(c)) {
      v.kind_ = Kind::kNumber;
      t = NumberAt(ctx, v.begin_);
    } else {
      return InvalidCharacter(v.begin_, ctx, "looking for beginning of value");
    }
    if (t.fault != Fault::kNone) return TokenError(t.fault, v.begin_, t.next, ctx);
    v.end_ = t.next;
    return {};
  }

  // After a value's callback: a container it left unread is read through
  // with nothing taken from it, which checks it.
  static Error Finish(Context& ctx, Value& v) {
    if (v.kind_ != Kind::kArray && v.kind_ != Kind::kObject) return {};
    if (ctx.OffsetOf(ctx.pos) != v.opened_) return {};
    if (v.kind_ == Kind::kArray) return v.ForEachElement([](Value&) { return Error(); });
    return v.ForEachMember([](std::string_view, Value&) { return Error(); });
  }

  // Opens the container v for reading.
  static Error Enter(Value& v, Kind kind) {
    if (v.kind_ != kind) {
      return SyntaxError("cannot read " + std::string(KindName(v.kind_)) + " as " +
                         std::string(KindName(kind)));
    }
    Context& ctx = *v.context_;
    if (ctx.OffsetOf(ctx.pos) != v.opened_) return SyntaxError("value read out of order");
    if (ctx.depth == kMaxDepth) return SyntaxError("exceeded max depth");
    ++ctx.depth;
    return {};
  }

  static Error Elements(Context& ctx, FunctionRef<Error(Value&)> fn) {
    const char* p = NextToken(ctx, ctx.pos);
    if (p != ctx.end && *p == ']') {
      ctx.pos = p + 1;
      return {};
    }
    for (;;) {
      ctx.pos = p;
      Value e;
      if (Error err = Start(ctx, e)) return err;
      if (Error err = fn(e)) return err;
      if (Error err = Finish(ctx, e)) return err;
      p = NextToken(ctx, ctx.pos);
      if (p != ctx.end && *p == ',') {
        p = NextToken(ctx, p + 1);
        continue;
      }
      if (p != ctx.end && *p == ']') {
        ctx.pos = p + 1;
        return {};
      }
      return InvalidCharacter(p, ctx, "after array element");
    }
  }

  static Error Members(Context& ctx, FunctionRef<Error(std::string_view, Value&)> fn,
                       const TextMembers* texts) {
    const char* p = NextToken(ctx, ctx.pos);
    if (p != ctx.end && *p == '}') {
      ctx.pos = p + 1;
      return {};
    }
    std::string unescaped;
    for (;;) {
      if (p == ctx.end || *p != '"') {
        return InvalidCharacter(p, ctx, "looking for beginning of object key string");
      }
      const scan::StringEnd k = StringAt(ctx, p);
      if (k.fault != Fault::kNone) return TokenError(k.fault, p, k.next, ctx);
      std::string_view key(p + 1, static_cast<size_t>(k.next - p - 2));
      if (k.escaped || k.invalid) {
        if (!Unescape(key, k.invalid, unescaped)) return SyntaxError("invalid escape in string");
        key = unescaped;
      } else if (ctx.arriving != nullptr && (ctx.store == nullptr || ctx.copies)) {
        // The piece the key is in may be let go before its value is read.
        unescaped.assign(key);
        key = unescaped;
      }
      p = NextToken(ctx, k.next);
      if (p == ctx.end || *p != ':') return InvalidCharacter(p, ctx, "after object key");
      ctx.pos = NextToken(ctx, p + 1);
      Value v;
      if (Error err = Start(ctx, v)) return err;
      if (texts != nullptr && IsTextFor(*texts, key, v)) {
        const std::string_view text(v.begin_ + 1, static_cast<size_t>(v.end_ - v.begin_ - 2));
        *texts->slots[(*texts->next)++] = ctx.copies ? ctx.store->Keep(text) : text;
      } else {
        if (Error err = fn(key, v)) return err;
        if (Error err = Finish(ctx, v)) return err;
      }
      p = NextToken(ctx, ctx.pos);
      if (p != ctx.end && *p == ',') {
        p = NextToken(ctx, p + 1);
        continue;
      }
      if (p != ctx.end && *p == '}') {
        ctx.pos = p + 1;
        return {};
      }
      return InvalidCharacter(p, ctx, "after object key:value pair");
    }
  }

  // Whether v, the value of member key, is the plain text that texts
  // expects next.
  static bool IsTextFor(const TextMembers& texts, std::string_view key, const Value& v) {
    return v.kind_ == Kind::kString && !v.escaped_ && v.views_ && *texts.next < texts.count &&
           SameName(texts.names[*texts.next], key);
  }

  // The single value of a whole text.
  static Error ReadAll(Context& ctx, FunctionRef<Error(Value&)> fn) {
    if (Error err = ReadValue(ctx, fn)) return err;
    const char* p = NextToken(ctx, ctx.pos);
    if (p != ctx.end) return InvalidCharacter(p, ctx, "after top-level value");
    return {};
  }

  static Error ReadArriving(Context& ctx, FunctionRef<Error(Value&)> fn, AfterValue after) {
    Error err;
    if (after == AfterValue::kEnd) {
      err = ReadAll(ctx, fn);
    } else {
      ctx.pos = NextToken(ctx, ctx.pos);
      err = ctx.pos == ctx.end ? ErrEOF : ReadValue(ctx, fn);
    }
    // Text that stopped arriving explains whatever the reader made of it.
    return ctx.fillError ? ctx.fillError : err;
  }

  static Error ReadValue(Context& ctx, FunctionRef<Error(Value&)> fn) {
    ctx.pos = NextToken(ctx, ctx.pos);
    Value root;
    if (Error err = Start(ctx, root)) return err;
    if (Error err = fn(root)) return err;
    return Finish(ctx, root);
  }
};

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

Error SyntaxError(std::string_view what) {
  std::string text = "json: ";
  text.append(what);
  return NewError(std::move(text));
}

Error Value::ReadString(std::string& out) {
  if (kind_ != Kind::kString) return SyntaxError("invalid string");
  std::string_view inside(begin_ + 1, static_cast<size_t>(end_ - begin_ - 2));
  if (!escaped_) {
    out.assign(inside);
    return {};
  }
  if (!Unescape(inside, invalid_, out)) return SyntaxError("invalid escape in string");
  return {};
}

Result<const void*> Value::KeepRun(const void* data, size_t size, size_t align) {
  if (!views_) return NewError("json: a text view needs the document kept");
  return context_->store->KeepRun(data, size, align);
}

Error Value::ReadKeptText(std::string_view& out) {
  if (!views_) return NewError("json: a text view needs the document kept");
  if (kind_ != Kind::kString) return SyntaxError("invalid string");
  if (!invalid_) {
    char* inside = const_cast<char*>(begin_ + 1);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    auto size = static_cast<size_t>(end_ - begin_ - 2);
    if (escaped_) {
      // Unescaped where it stands, in the document's own room: the string
      // has been checked and nothing reads its bytes again, and answers
      // full of escaped texts then cost no copies of them.
      size = UnescapeInPlace(inside, size);
      if (size == std::string_view::npos) return SyntaxError("invalid escape in string");
      // The value is now that text, should it be read again.
      end_ = inside + size + 1;
      escaped_ = false;
    }
    out = std::string_view(inside, size);
    if (copies_) out = context_->store->Keep(out);
    return {};
  }
  // Bytes read as U+FFFD take more room than they did: a copy.
  std::string unescaped;
  if (Error err = ReadString(unescaped)) return err;
  out = context_->store->Keep(unescaped);
  return {};
}

Error Value::ReadBool(bool& out) {
  if (kind_ != Kind::kBool) return SyntaxError("invalid bool");
  out = *begin_ == 't';
  return {};
}

Result<std::string_view> Value::NumberText() {
  if (kind_ != Kind::kNumber) return SyntaxError("invalid number");
  return Token();
}

Error Value::ReadDouble(double& out) {
  Result<std::string_view> text = NumberText();
  if (text.err) return text.err;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), out);
  if (ec != std::errc() || end != text->data() + text->size()) {
    return NewError("json: cannot unmarshal number " + std::string(*text) + " into double");
  }
  return {};
}

Error Value::ForEachElement(FunctionRef<Error(Value&)> fn) {
  if (Error err = ValueAccess::Enter(*this, Kind::kArray)) return err;
  Error err = ValueAccess::Elements(*context_, fn);
  --context_->depth;
  return err;
}

Error Value::ForEachMember(FunctionRef<Error(std::string_view, Value&)> fn) {
  if (Error err = ValueAccess::Enter(*this, Kind::kObject)) return err;
  Error err = ValueAccess::Members(*context_, fn, nullptr);
  --context_->depth;
  return err;
}

Error Value::ForEachMember(const TextMembers& texts,
                           FunctionRef<Error(std::string_view, Value&)> fn) {
  if (Error err = ValueAccess::Enter(*this, Kind::kObject)) return err;
  Error err = ValueAccess::Members(*context_, fn, &texts);
  --context_->depth;
  return err;
}

size_t Value::Offset() const {
  return context_ ? context_->OffsetOf(begin_) : 0;
}

size_t Value::Arrived() const {
  return context_ ? context_->Arrived() : 0;
}

LargeBufferObserver* Value::largeBuffers() const {
  return context_ ? context_->largeBuffers : nullptr;
}

Error Read(std::string_view text, FunctionRef<Error(Value&)> fn) {
  Value::Context ctx(nullptr, text.data(), text.data() + text.size());
  return ValueAccess::ReadAll(ctx, fn);
}

Error ReadDocument(const Document& document, TextStore* store, FunctionRef<Error(Value&)> fn,
                   LargeBufferObserver* largeBuffers) {
  const std::string_view text = document.text();
  Value::Context ctx(store, text.data(), text.data() + text.size());
  ctx.largeBuffers = largeBuffers;
  return ValueAccess::ReadAll(ctx, fn);
}

Error ReadArriving(Document& document, TextStore* store, Refill refill,
                   FunctionRef<Error(Value&)> fn, AfterValue after,
                   LargeBufferObserver* largeBuffers) {
  const std::string_view text = document.text();
  Value::Context ctx(store, text.data(), text.data() + text.size());
  ctx.largeBuffers = largeBuffers;
  ctx.arriving = &document;
  ctx.refill = &refill;
  return ValueAccess::ReadArriving(ctx, fn, after);
}

}  // namespace morva::json
