// The records of a log search held from when each is read until the answer
// has been read whole, so that a broken answer shows none of them, only
// its error, and then printed in the chosen form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_stream.h"
#include "records/instance.h"
#include "render/layout.h"
#include "session/api_client.h"

namespace morva::commands {

using RecordLayout = render::Layout<api::Record>;

// What of each record is held, by what the form shows.
enum class Holds {
  kMessages,   // the message alone
  kTexts,      // all four texts
  kJsonTexts,  // all four, escaped for the record's JSON line
};

// Neither the answer nor a list of records is kept: of each record only
// the texts that the form shows are held, one after the other in large
// blocks, each after its length. For the million records of
// bench/log_search that is two fifths of the answer for the messages
// alone, two thirds for all four texts.
class heldRecords final : public LogRecordSink {
 public:
  // layout null: the records are only read. With Holds::kJsonTexts the
  // layout must be the record's JSON line: the texts are escaped as they
  // are read, and the lines are then put together from them as they are
  // written, without the layout.
  heldRecords(const RecordLayout* layout, Holds holds) : layout_(layout), holds_(holds) {}

  void Restart() override;
  void Take(const api::Record& record) override;

  // The records held, through the layout as one table, on out.
  void Print(OutputStream& out) const;

  // The records in turn, each valid until the next.
  class iterator {
   public:
    iterator(const heldRecords& held, size_t left);
    const api::Record& operator*() const { return record_; }
    iterator& operator++();
    bool operator==(const iterator& other) const { return left_ == other.left_; }

   private:
    void read();
    std::string_view takeText();

    const heldRecords* held_;
    size_t left_;
    size_t block_ = 0;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    api::Record record_;
  };
  iterator begin() const { return {*this, count_}; }
  iterator end() const { return {*this, 0}; }

 private:
  // Calls fn with each text of record that is held, in the order held.
  template <class R, class F>
  void forHeld(R& record, F&& fn) const {
    if (holds_ == Holds::kMessages) {
      fn(record.Message);
      return;
    }
    fn(record.InstanceID);
    fn(record.Message);
    fn(record.Timestamp);
    fn(record.Type);
  }
  // Room for size more bytes in the last block.
  std::string& blockFor(size_t size);
  void printJsonLines(OutputStream& out) const;

  const RecordLayout* layout_;
  Holds holds_;
  std::string escaped_;  // a record's texts being escaped
  std::vector<std::string> blocks_;
  size_t count_ = 0;
};

}  // namespace morva::commands
