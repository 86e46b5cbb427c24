// Owning pointers for what GLib, GTK and WebKit hand over: a reference to a
// GObject, memory of g_malloc, a byte buffer, an error. Each lets go of what
// it holds on every path out of its scope, early returns included.
#ifndef TARNWICK_SHELL_GTK_GLIB_PTR_H_
#define TARNWICK_SHELL_GTK_GLIB_PTR_H_

#include <glib-object.h>

#include <memory>

namespace tarnwick::shell {

// Calls `Free` on a pointer that is not null.
template <auto Free>
struct GlibFree {
  template <typename T>
  void operator()(T* owned) const {
    if (owned != nullptr) Free(owned);
  }
};

// One reference to a GObject (g_object_unref).
template <typename T>
using GPtr = std::unique_ptr<T, GlibFree<g_object_unref>>;
// A string of GLib's (g_free).
using GCharPtr = std::unique_ptr<gchar, GlibFree<g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, GlibFree<g_bytes_unref>>;
using GErrorPtr = std::unique_ptr<GError, GlibFree<g_error_free>>;

// Takes a reference of its own to `object`.
template <typename T>
GPtr<T> add_ref(T* object) {
  return GPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_GTK_GLIB_PTR_H_
