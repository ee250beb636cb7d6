#pragma once

// Owners for GLib references: GObjects, GVariants, GBytes, GErrors, GLib
// strings and boxed types such as WebKit's user scripts and replies. Each
// holds one reference and gives it back once; nothing else releases them.

#include <glib-object.h>

#include <memory>

namespace shell {

// A release function as a deleter; a null pointer is left alone.
template <auto Release> struct ReleaseWith {
  template <class T> void operator()(T *object) const {
    if (object)
      Release(object);
  }
};

// One reference of a type that Release gives back.
template <class T, auto Release> using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

template <class T> using GObjectPtr = Owned<T, g_object_unref>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GErrorPtr = Owned<GError, g_error_free>;
using GCharPtr = Owned<char, g_free>;

// Takes over the reference that a constructor or a "transfer full" call gave.
template <class T> [[nodiscard]] GObjectPtr<T> adopt(T *object) {
  return GObjectPtr<T>(object);
}

// Takes a new reference of an object borrowed from somewhere else.
template <class T> [[nodiscard]] GObjectPtr<T> retain(T *object) {
  if (object)
    g_object_ref(object);
  return GObjectPtr<T>(object);
}

// Takes a reference of its own, sinking a floating one (widgets, variants).
template <class T> [[nodiscard]] GObjectPtr<T> retain_sunk(T *object) {
  return GObjectPtr<T>(static_cast<T *>(g_object_ref_sink(object)));
}
[[nodiscard]] inline GVariantPtr retain_sunk(GVariant *variant) {
  return GVariantPtr(variant ? g_variant_ref_sink(variant) : nullptr);
}

// Fills an owner through a C out-parameter, as in
// `call(..., out_param(error))`; the owner holds the result after the call.
template <class Ptr> class OutParam {
public:
  explicit OutParam(Ptr &owner) : owner_(owner) {}
  ~OutParam() { owner_.reset(raw_); }
  OutParam(const OutParam &) = delete;
  OutParam &operator=(const OutParam &) = delete;

  // NOLINTNEXTLINE(google-explicit-constructor): stands in for the C argument
  operator typename Ptr::pointer *() { return &raw_; }

private:
  Ptr &owner_;
  typename Ptr::pointer raw_ = nullptr;
};

template <class Ptr> [[nodiscard]] OutParam<Ptr> out_param(Ptr &owner) {
  return OutParam<Ptr>(owner);
}

} // namespace shell
