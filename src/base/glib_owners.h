// SPDX-License-Identifier: MIT
// One owner type per GLib/GObject handle; every owner holds exactly one reference.
// Header-only; used by every layer that touches GLib.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace tavolo {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// For "transfer none" results: takes a reference of our own.
template <typename T>
GObjectPtr<T> ref_object(T* p) {
  return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
template <typename T>
using GMallocPtr = std::unique_ptr<T, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GChecksumFree {
  void operator()(GChecksum* c) const { g_checksum_free(c); }
};
using GChecksumPtr = std::unique_ptr<GChecksum, GChecksumFree>;

struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GHmacUnref {
  void operator()(GHmac* h) const { g_hmac_unref(h); }
};
using GHmacPtr = std::unique_ptr<GHmac, GHmacUnref>;

struct GSourceUnref {
  void operator()(GSource* s) const { g_source_unref(s); }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceUnref>;

}  // namespace tavolo
