// The hand-offs over GIO: the default handler of a URI through the desktop's
// MIME associations, and the file manager over the session bus. No GTK: the
// launches carry no display context.
#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "handoff/handoff.h"
#include "support/utf8.h"

namespace tarnwick::handoff {
namespace {

// How long showing a file waits for the file manager's answer.
constexpr int kRevealTimeoutMs = 5000;

constexpr char kFileManagerName[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";

bool launch_default_for_uri(const char* uri) {
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_clear_error(&error);
  return launched != FALSE;
}

// The file URI of a UTF-8 path, made absolute against the working folder;
// empty when it cannot be made.
std::string file_uri(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return {};
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  g_clear_error(&error);
  if (uri == nullptr) return {};
  std::string out(uri);
  g_free(uri);
  return out;
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

class GioHandoff final : public Handoff {
 public:
  bool open_web_url(std::string_view address) override {
    if (has_nul(address)) return false;
    const std::string text(address);
    if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
    return launch_default_for_uri(text.c_str());
  }

  bool open_in_default_app(const std::filesystem::path& path) override {
    if (!support::is_valid_utf8(path.native()) || has_nul(path.native())) return false;
    const std::string uri = file_uri(path);
    return !uri.empty() && launch_default_for_uri(uri.c_str());
  }

  bool reveal_in_finder(const std::filesystem::path& path) override {
    if (!support::is_valid_utf8(path.native()) || has_nul(path.native())) return false;
    const std::string uri = file_uri(path);
    if (uri.empty()) return false;
    // A connection of its own for each call: nothing stays connected between
    // hand-offs, and the bus in use is always the one the environment names.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) {
      g_clear_error(&error);
      return false;
    }
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (connection == nullptr) {
      g_clear_error(&error);
      return false;
    }
    const gchar* uris[] = {uri.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(connection, kFileManagerName, kFileManagerPath, kFileManagerName,
                                                  "ShowItems", g_variant_new("(^ass)", uris, ""), G_VARIANT_TYPE_UNIT,
                                                  G_DBUS_CALL_FLAGS_NONE, kRevealTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
  }
};

}  // namespace

Handoff& system_handoff() {
  static GioHandoff handoff;
  return handoff;
}

}  // namespace tarnwick::handoff
