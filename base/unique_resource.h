// One owner for everything the system hands out and takes back: a descriptor, a handle, a key, a
// stream. What differs is said by a traits type:
//
//   struct Traits {
//     using Handle = ...;                  // what the system hands out
//     static Handle None();                // what the owner holds when it holds nothing
//     static bool Valid(Handle handle);    // false for every way the system says "failed"
//     static void Close(Handle handle);    // gives a valid one back
//   };
//
// A handle that is not valid is held as None(), so that an owner holds either a valid handle or
// nothing. Move-only; closes what it holds when it goes, or when reset to another handle.
#pragma once

#include <utility>

namespace tarvel {

template <typename Traits>
class UniqueResource {
 public:
  using Handle = typename Traits::Handle;

  UniqueResource() = default;
  explicit UniqueResource(Handle handle) : handle_(Held(handle)) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Handle get() const { return handle_; }
  bool valid() const { return Traits::Valid(handle_); }
  explicit operator bool() const { return valid(); }

  // Closes what is held and takes handle (nothing by default).
  void reset(Handle handle = Traits::None()) {
    if (valid()) {
      Traits::Close(handle_);
    }
    handle_ = Held(handle);
  }
  // Gives the handle up without closing it.
  Handle release() { return std::exchange(handle_, Traits::None()); }
  // Where a system call that hands its result out through a pointer writes it; what was held is
  // closed first.
  Handle* receive() {
    reset();
    return &handle_;
  }

 private:
  static Handle Held(Handle handle) { return Traits::Valid(handle) ? handle : Traits::None(); }

  Handle handle_ = Traits::None();
};

}  // namespace tarvel
