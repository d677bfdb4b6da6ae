// An output stream for one of several workers that share a stream: each finished line goes to the
// shared stream whole, led by the worker's prefix, under a lock shared by all of them, so that
// lines of different ports never mix; the lines one write finishes go out together. A line left
// open is finished when the stream goes.
#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace tarvel::cli {

class LinePrefixBuffer final : public std::streambuf {
 public:
  LinePrefixBuffer(std::ostream& target, std::string prefix, std::mutex& mutex);
  ~LinePrefixBuffer() override;
  LinePrefixBuffer(const LinePrefixBuffer&) = delete;
  LinePrefixBuffer& operator=(const LinePrefixBuffer&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

 private:
  // Writes whole lines, prefixes included, to the target under the lock.
  void Emit(const std::string& lines);

  std::ostream& target_;
  std::string prefix_;
  std::mutex& mutex_;
  std::string line_;
};

class LinePrefixStream final : public std::ostream {
 public:
  LinePrefixStream(std::ostream& target, std::string prefix, std::mutex& mutex)
      : std::ostream(nullptr), buffer_(target, std::move(prefix), mutex) {
    rdbuf(&buffer_);
  }

 private:
  LinePrefixBuffer buffer_;
};

}  // namespace tarvel::cli
