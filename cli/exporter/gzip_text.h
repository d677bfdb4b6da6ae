// Answers in gzip for clients that accept it (Prometheus asks for gzip in every scrape), written
// by the exporter at zlib's fastest level rather than by cpp-httplib at zlib's default one: for
// 64 repeaters (about 150 kB of text) the default level took 1.3 ms on an idle machine and 2 to
// 4 ms under load, all of it after the last read, where the fastest takes 0.36 ms for 9.2 kB
// instead of 7.7 kB.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <zlib.h>

namespace tarvel::cli {

// Whether an Accept-Encoding header's value takes gzip: the coding listed (or "*") without q=0.
bool AcceptsGzip(std::string_view accept_encoding);

// One gzip member, written piece by piece.
class GzipWriter {
 public:
  GzipWriter();
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  // False when zlib has no memory for its state: answers then go out as they are.
  bool ok() const { return ok_ && !failed_; }
  void Write(std::string_view text);
  // The member written since the last, ended; nothing where zlib failed (the answer then goes
  // out as it is). The writer is ready for the next one.
  std::optional<std::string> Finish();

 private:
  void Deflate(std::string_view text, int flush);

  z_stream stream_{};
  bool ok_ = false;      // zlib's state made
  bool failed_ = false;  // since the last Finish, or its reset
  std::string out_;
  std::size_t used_ = 0;  // of out_
  std::string gathered_;  // written, not yet given to deflate
};

// One writer kept between answers: zlib's state (some 256 kB) is made once, not for each answer,
// and stays in one place rather than in the arena of each server thread that answered.
class GzipWriters {
 public:
  // The kept writer, or a new one while another answer has it.
  std::unique_ptr<GzipWriter> Take();
  void GiveBack(std::unique_ptr<GzipWriter> writer);

 private:
  std::mutex mutex_;
  std::unique_ptr<GzipWriter> kept_;
};

}  // namespace tarvel::cli
