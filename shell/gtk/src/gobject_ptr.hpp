#pragma once

// Owning pointers for GLib and GObject references.

#include <glib-object.h>

#include <memory>

namespace shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object)
      g_object_unref(object);
  }
};

// Holds one reference, which it takes over.
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <class T> [[nodiscard]] GObjectPtr<T> adopt(T *object) {
  return GObjectPtr<T>(object);
}

// Takes a new reference of an object borrowed from somewhere else.
template <class T> [[nodiscard]] GObjectPtr<T> retain(T *object) {
  if (object)
    g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
  void operator()(GError *error) const {
    if (error)
      g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

} // namespace shell::gtk
