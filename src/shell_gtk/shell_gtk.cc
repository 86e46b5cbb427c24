// The window, its web view, the schemes that serve the page and carry its
// calls, the navigation policy, the native dialogs and the quit; the
// public face of GtkShell.
#include "shell_gtk/shell_gtk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "shell/navigation.h"
#include "shell_gtk/glib_ptr.h"
#include "shell_gtk/packed_answer.h"
#include "shell_gtk/shell_gtk_impl.h"
#include "support/json.h"

namespace tarnwick::shell {
namespace {

// A JavaScript string literal of `text` (JSON's form is one).
std::string script_string(std::string_view text) {
  // Compact output (indent -1) with every non-ASCII character escaped, so U+2028 or a stray
  // control character cannot end the literal early. Bytes that are not valid UTF-8 become U+FFFD;
  // the default handler would throw instead.
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string lower(std::string text) {
  // The parameter is unsigned because tolower is undefined for negative values, which a plain char
  // holding a byte above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Names come out in lower case, so later lookups need no case folding; values stay as sent. A
// header sent twice gives two entries, and null headers give an empty list.
std::vector<std::pair<std::string, std::string>> headers_of(SoupMessageHeaders* headers) {
  std::vector<std::pair<std::string, std::string>> out;
  if (headers == nullptr) return out;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) out.emplace_back(lower(name), value);
  return out;
}

// Finishes a scheme request with one answer. The body's buffer goes to the
// web view as it is (a GBytes that owns it), never copied again; the media
// type is set on the response, so WebKit does not guess one.
void respond(WebKitURISchemeRequest* request, SchemeAnswer answer) {
  // The string lives on the heap because a short std::string keeps its characters inside the
  // object: the address handed to the GBytes must hold until the free function deletes the string.
  auto* body = new std::string(std::move(answer.body));
  const auto size = static_cast<gint64>(body->size());
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, body));
  // The stream takes its own reference to the bytes and the response one to the stream, so the
  // local handles can drop theirs when this function returns.
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!answer.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  }
  // Appended, not replaced: a name that occurs twice in the answer goes out as two headers.
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

SchemeAnswer plain(int status, std::string text) { return {status, std::string(kTextType), {}, std::move(text)}; }

// The list gtk_file_chooser_get_files hands over: its files and itself.
void free_file_list(GSList* files) { g_slist_free_full(files, g_object_unref); }
using FileListPtr = std::unique_ptr<GSList, GlibFree<free_file_list>>;

// A weak handle for GLib callbacks, which may outlive the shell.
template <typename T>
struct Weak {
  std::weak_ptr<T> target;
  // What the callback is about: a dialog's ticket, a call's number or, in quit(), the exit status.
  // wake() leaves it 0.
  std::uint64_t id = 0;
  // Shaped as a GDestroyNotify, so a GLib source or closure can free the handle with itself,
  // whether or not its callback ever ran.
  static void destroy(gpointer data) { delete static_cast<Weak*>(data); }
};

}  // namespace

Status open_display() {
  if (gtk_init_check(nullptr, nullptr)) return {};
  const char* display = g_getenv("DISPLAY");
  return AppError::internal(std::string("cannot open display: ") + (display ? display : ""));
}

// The core shuts down first, while the members its backend calls use still exist. begin_quit may
// have shut it down and taken the window already, so both steps can come a second time. The window
// needs an explicit destroy: GTK holds a reference to its toplevels, and dropping this one would
// leave the window standing.
GtkShell::Impl::~Impl() {
  if (core_) core_->shut_down();
  incoming_.clear();
  calls_.clear();
  if (window_) gtk_widget_destroy(window_.get());
  window_.reset();
  menu_action_.reset();
  // The screen keeps a reference of its own to an added provider, so letting go of appearance_
  // would not end the style. The screen is null when there is no display.
  if (appearance_ && gdk_screen_get_default() != nullptr) {
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(appearance_.get()));
  }
  appearance_.reset();
  cancellable_.reset();
  content_.reset();
  context_.reset();
}

// Kept apart from the constructor because weak_from_this(), on which the idle, dialog and
// body-reading callbacks rely, gives an empty handle until a shared_ptr owns the object.
void GtkShell::Impl::start() {
  InvokeHandler handler;
  // Without an invoke hook the core is given an empty handler.
  if (options_.invoke) {
    handler = [this](Request& request) { return options_.invoke(*core_, request); };
  }
  core_ = std::make_unique<ShellCore>(*this, std::move(handler));
  core_->dialog_broker().set_presenter(this);
  cancellable_.reset(g_cancellable_new());

  // Every scheme is registered, and secure, before anything loads.
  context_.reset(webkit_web_context_new());
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  auto secure = [&](const std::string& scheme) {
    // Secure keeps the page's requests to these schemes from counting as mixed content;
    // CORS-enabled lets a page of one scheme fetch from another, as the app page does from "ipc",
    // under the usual origin checks.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  };
  secure(options_.app_scheme);
  secure("ipc");
  webkit_web_context_register_uri_scheme(
      context_.get(), options_.app_scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->serve_app(request); }, this,
      nullptr);
  webkit_web_context_register_uri_scheme(
      context_.get(), "ipc",
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->receive_ipc(request); }, this,
      nullptr);
  for (auto& [scheme, handler] : options_.schemes) {
    secure(scheme);
    webkit_web_context_register_uri_scheme(
        context_.get(), scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer self) {
          // A C callback can capture nothing and gets only the shell, so the handler is found
          // again by the request's scheme name. With a name listed twice the first entry answers.
          auto* impl = static_cast<Impl*>(self);
          const char* name = webkit_uri_scheme_request_get_scheme(request);
          for (auto& [s, h] : impl->options_.schemes) {
            if (s == name) return impl->receive_custom(request, h);
          }
        },
        this, nullptr);
  }

  content_.reset(webkit_user_content_manager_new());
  std::string script = replaced(replaced(options_.host_script, "__TARNWICK_APP_ORIGIN__", options_.app_origin),
                                "__TARNWICK_ATTACHMENT_BASE__", options_.attachment_base);
  // The pattern names no port; the script checks the exact origin itself.
  std::string allowed = host_script_pattern(options_.app_origin);
  // WebKit reads the list up to the null entry. watch_appearance is given the same list, so both
  // follow one rule about which documents they touch.
  const char* allow_list[] = {allowed.c_str(), nullptr};
  // Top frame only: a frame inside the page does not get the host script. Injection at document
  // start puts it ahead of the page's own scripts, which can then count on it.
  UserScriptPtr user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content_.get(), user_script.get());

  watch_appearance(allow_list);
}

// May be called from any thread: g_idle_add_full is thread-safe and the callback runs in the main
// loop. The priority is the default one, above that of idle work, so redraws do not hold back the
// queue. The locked pointer keeps the shell alive while the core drains; if the shell is gone,
// nothing happens.
void GtkShell::Impl::wake() {
  auto* handle = new Weak<Impl>{weak_from_this()};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (auto impl = static_cast<Weak<Impl>*>(data)->target.lock()) impl->core_->drain();
        return G_SOURCE_REMOVE;
      },
      handle, &Weak<Impl>::destroy);
}

void GtkShell::Impl::deliver(std::uint64_t view_id, std::string batch) {
  // A batch meant for a view that has closed, or for another view, is dropped.
  if (view_ == nullptr || !page_ || page_->id() != view_id) return;
  // The batch travels as one string argument, so its content cannot run as script. The test before
  // the call makes this a no-op in a document without the host script. Nothing waits for the
  // result.
  std::string script =
      "window.__TARNWICK_HOST_DELIVER__ && window.__TARNWICK_HOST_DELIVER__(" + script_string(batch) + ");";
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Takes the call out of calls_ and answers it, so each kept request is finished at most once. An
// unknown number means that it was answered before or that begin_quit has already ended it; the
// late answer is dropped.
void GtkShell::Impl::finish(std::uint64_t call, SchemeAnswer answer) {
  auto found = calls_.find(call);
  if (found == calls_.end()) return;
  // Moved out before the erase, which would otherwise release the request still needed for the
  // answer.
  Call done = std::move(found->second);
  calls_.erase(found);
  if (done.ipc) {
    // The page's origin differs from that of the "ipc" scheme, so without this header WebKit would
    // withhold the answer from the page's script.
    answer.headers.emplace_back("Access-Control-Allow-Origin", options_.app_origin);
    answer.headers.emplace_back("Cache-Control", "no-store");
    if (std::optional<PackedBody> packed = pack_answer_body(answer.body)) {
      answer.body = std::move(packed->block);
      answer.headers.emplace_back(kPackedHeader, std::move(packed->header));
      // A script sees only a short list of standard headers on a cross-origin answer. The packed
      // header has to be named here, or the page could not tell that the body is packed.
      answer.headers.emplace_back("Access-Control-Expose-Headers", kPackedHeader);
    }
  }
  respond(done.request.get(), std::move(answer));
}

// Only records the wish and posts the work; begin_quit does the rest on the main thread. The
// status rides in the handle's unsigned id and survives the round trip: -1 becomes
// 18446744073709551615 and is cast back to -1.
void GtkShell::Impl::quit(int status) {
  quit_requested_ = true;
  auto* handle = new Weak<Impl>{weak_from_this(), static_cast<std::uint64_t>(status)};
  // Always from an idle callback, never inside whatever asked for it (a
  // command answering on the main thread, a signal of the web view).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* weak = static_cast<Weak<Impl>*>(data);
        if (auto impl = weak->target.lock()) impl->begin_quit(static_cast<int>(weak->id));
        return G_SOURCE_REMOVE;
      },
      handle, &Weak<Impl>::destroy);
}

Status GtkShell::Impl::set_zoom_factor(std::uint64_t view_id, double factor) {
  // The view is checked by number, as in deliver(), but here the caller is told, since it waits
  // for a status.
  if (view_ == nullptr || !page_ || page_->id() != view_id) return AppError::internal("The web view is gone");
  webkit_web_view_set_zoom_level(view_, factor);
  return {};
}

void GtkShell::Impl::present(std::uint64_t ticket, const DialogRequest& request) {
  GtkFileChooserAction action = request.folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(request.title.c_str(), window_ ? GTK_WINDOW(window_.get()) : nullptr, action,
                                  request.folders ? "_Select" : "_Open", "_Cancel");
  // Whether one entry or several come back is settled here; dialog_answered reads a list either
  // way.
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), request.multiple);
  // Left to itself the chooser opens on its recent files, where a typed path
  // only completes and no folder can be chosen.
  const std::filesystem::path folder = dialog_start_folder(request, g_get_home_dir());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(native), folder.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // GTK does not keep native dialogs as it keeps toplevel windows. This map's reference holds the
  // chooser open until dialog_answered or dismiss_all removes it.
  dialogs_.emplace(ticket, GPtr<GtkFileChooserNative>(native));
  auto* handle = new Weak<Impl>{weak_from_this(), ticket};
  // The handle belongs to the signal connection and is freed with it, so a dialog dismissed
  // without a response leaks nothing.
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* weak = static_cast<Weak<Impl>*>(data);
        if (auto impl = weak->target.lock()) impl->dialog_answered(weak->id, dialog, response);
      }),
      handle, [](gpointer data, GClosure*) { Weak<Impl>::destroy(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkShell::Impl::dialog_answered(std::uint64_t ticket, GtkNativeDialog* dialog, gint response) {
  std::vector<DialogEntry> entries;
  // Every other response, such as Cancel or closing the dialog, leaves the list empty, and the
  // broker still gets its answer for the ticket.
  if (response == GTK_RESPONSE_ACCEPT) {
    FileListPtr files(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog)));
    for (GSList* f = files.get(); f != nullptr; f = f->next) {
      GFile* file = G_FILE(f->data);
      DialogEntry entry;
      // A file with no local path, such as one on a remote mount, gives null here: local_path
      // stays unset and the URI alone names the file.
      GCharPtr path(g_file_get_path(file));
      if (path) entry.local_path = path.get();
      entry.uri = GCharPtr(g_file_get_uri(file)).get();
      entries.push_back(std::move(entry));
    }
  }
  // The dialog is let go of with its answer (the signal that brought it
  // holds a reference of its own until it returns).
  dialogs_.erase(ticket);
  core_->dialog_broker().answer(ticket, std::move(entries));
}

void GtkShell::Impl::dismiss_all() {
  std::map<std::uint64_t, GPtr<GtkFileChooserNative>> open;
  // Swapped out first, so whatever a destroy sets off finds dialogs_ empty and cannot change the
  // map this loop walks.
  open.swap(dialogs_);
  for (auto& [ticket, native] : open) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native.get()));
}

// Builds the window and its view but neither shows nor loads anything; load_start_page does that.
// A null `app` gives a plain toplevel, and begin_quit then has no application to stop.
Status GtkShell::Impl::create_window(GtkApplication* app) {
  application_ = app;
  GtkWidget* made = app ? gtk_application_window_new(app) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (made == nullptr) return AppError::internal("the window could not be created");
  // GTK keeps its toplevels; this reference is the shell's own.
  window_.reset(GTK_WIDGET(g_object_ref_sink(made)));
  GtkWindow* gtk_window = GTK_WINDOW(window_.get());
  gtk_window_set_title(gtk_window, options_.title.c_str());
  gtk_window_set_default_size(gtk_window, options_.width, options_.height);
  GdkGeometry limits{};
  limits.min_width = options_.min_width;
  limits.min_height = options_.min_height;
  gtk_window_set_geometry_hints(gtk_window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  // Four bytes a pixel: an icon of size 32 needs exactly 32 * 32 * 4 = 4096 bytes. With any other
  // length the icon is left out, since the pixbuf would read past the end of a shorter buffer.
  if (options_.icon_size > 0 &&
      options_.icon_rgba.size() == static_cast<size_t>(options_.icon_size) * options_.icon_size * 4) {
    // The bytes are not copied, so the memory behind icon_rgba has to outlive every use of the
    // icon. The last argument below is the row length, 128 bytes for size 32.
    GBytesPtr pixels(g_bytes_new_static(options_.icon_rgba.data(), options_.icon_rgba.size()));
    GPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, options_.icon_size,
                                                   options_.icon_size, options_.icon_size * 4));
    gtk_window_set_icon(gtk_window, icon.get());
  }

  GPtr<WebKitSettings> settings(webkit_settings_new());
  // window.open and target links of the page reach the navigation policy
  // (which opens no window, and hands web addresses to the system) instead
  // of being dropped by the popup blocker.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), options_.console_to_stdout);
  // The context and the content manager can only be set while the view is being constructed, hence
  // g_object_new with properties.
  GtkWidget* web = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                           content_.get(), "settings", settings.get(), nullptr));
  if (web == nullptr) return AppError::internal("the web view could not be created");
  view_ = WEBKIT_WEB_VIEW(web);
  // Opened before anything loads: receive_ipc refuses calls as long as page_ is empty.
  page_ = core_->open_view(options_.window_label);

  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) { return static_cast<Impl*>(self)->decide_policy(decision, type); }),
                   this);
  // No new window is ever made, whatever asks for one (window.open comes
  // here without a policy decision); a web address goes to the system.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     static_cast<Impl*>(self)->navigate(uri ? uri : "", true);
                     // Null tells WebKit that no view was made, so window.open gives the page
                     // nothing to hold.
                     return nullptr;
                   }),
                   this);
  filter_context_menu();
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     static_cast<Impl*>(self)->load_changed(event);
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     static_cast<Impl*>(self)->page_ended(reason);
                   }),
                   this);
  // Closing the window quits with status 0. TRUE stops GTK's default handling, which would destroy
  // the window before the calls and dialogs are wound up; begin_quit destroys it in its turn.
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<Impl*>(self)->begin_quit(0);
                     return TRUE;
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(window_.get()), web);
  return {};
}

void GtkShell::Impl::load_start_page() {
  if (view_ == nullptr) return;
  gtk_widget_show_all(window_.get());
  webkit_web_view_load_uri(view_, options_.start_url.c_str());
}

void GtkShell::Impl::begin_quit(int status) {
  // The exchange lets one caller through, and the first status stands: if begin_quit(3) has run, a
  // later close of the window with 0 changes nothing.
  if (quitting_.exchange(true)) return;
  // Set here too, because closing the window arrives without going through quit().
  quit_requested_ = true;
  exit_status_ = status;
  // First of all: a start from now on (the successor an update starts) must
  // not be handed to this program, which may take a while to go.
  release_name();
  // Later posts are dropped, dialogs answered with nothing, the shared
  // states let go; then the calls still open, and the window last.
  core_->shut_down();
  // A body read still under way comes back later with an error. By then incoming_ is empty, so
  // body_read finds no entry and returns.
  g_cancellable_cancel(cancellable_.get());
  incoming_.clear();
  std::map<std::uint64_t, Call> open;
  // Emptied before the requests are ended: a finish() arriving for one of them finds no entry and
  // does not finish it a second time.
  open.swap(calls_);
  for (auto& [id, call] : open) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "The application is quitting"));
    // An error rather than silence, so the page's pending fetch fails instead of waiting for ever.
    webkit_uri_scheme_request_finish_error(call.request.get(), error.get());
  }
  open.clear();
  if (page_) core_->close_view(page_->id());
  if (window_) {
    // window_ and view_ are empty before the destroy begins, so a handler it sets off, such as
    // page_ended, sees that the view is gone.
    GPtr<GtkWidget> gone = std::move(window_);
    view_ = nullptr;
    gtk_widget_destroy(gone.get());
  }
  if (application_) g_application_quit(G_APPLICATION(application_));
}

void GtkShell::Impl::serve_app(WebKitURISchemeRequest* request) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> origin = origin_of(uri);
  AssetAnswer asset;
  // Assets are given out under the exact app origin only. Another host under the same scheme is
  // answered from an empty table, still with the content security policy.
  if (origin && *origin == options_.app_origin) {
    asset =
        answer_asset(options_.assets, webkit_uri_scheme_request_get_path(request), options_.content_security_policy);
  } else {
    asset = answer_asset({}, "", options_.content_security_policy);
  }
  // respond() hands its body over to WebKit and must own it, so the asset's bytes are copied here.
  respond(request, SchemeAnswer{asset.status, asset.media_type, asset.headers, std::string(asset.body)});
}

// Holds a reference to the request, so it can be answered after the scheme callback has returned.
// Numbers start at 1 and go up, so a late answer cannot hit a newer call. `ipc` tells finish()
// whether to add the headers for calls and to pack the body.
std::uint64_t GtkShell::Impl::keep_call(WebKitURISchemeRequest* request, bool ipc) {
  std::uint64_t call = next_call_++;
  calls_.emplace(call, Call{add_ref(request), ipc});
  return call;
}

// Checks a call, then queues it. Refusals are answered on the spot and enter neither calls_ nor
// incoming_. A call that passes is kept, read to its end by read_body and body_read, and handed to
// the core by dispatch_ready.
void GtkShell::Impl::receive_ipc(WebKitURISchemeRequest* request) {
  if (quitting_) return respond(request, plain(503, "The application is quitting"));
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = soup_headers ? soup_message_headers_get_one(soup_headers, "Origin") : nullptr;
  WebKitWebView* from = webkit_uri_scheme_request_get_web_view(request);
  const char* document = from ? webkit_web_view_get_uri(from) : nullptr;
  // The request must come from the shell's own view, not another one on the same context, and both
  // its Origin header and the document's address go into the check. A missing Origin is passed on
  // as absent, not as an empty text.
  if (from == nullptr || from != view_ || !page_ ||
      !ipc_origin_allowed(options_.app_origin, origin ? std::optional<std::string_view>(origin) : std::nullopt,
                          document ? document : "")) {
    // No CORS header either: a page of another origin learns nothing.
    return respond(request, plain(403, "Calls to Tarnwick are refused from this page"));
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    return respond(request, plain(405, "Calls to Tarnwick are POST requests"));
  }
  std::optional<std::string> command = command_of_ipc_uri(webkit_uri_scheme_request_get_uri(request));
  if (!command) return respond(request, plain(400, "Not a command address"));

  // Kept before the responder is made, since finish() looks the request up under this number.
  std::uint64_t call = keep_call(request, true);
  Incoming in;
  in.call = call;
  in.request.command = std::move(*command);
  in.request.headers = headers_of(soup_headers);
  in.request.raw_bytes = carries_raw_bytes(in.request.headers);
  in.request.view = page_;
  in.request.responder = core_->responder_for(call);
  in.body.reset(webkit_uri_scheme_request_get_http_body(request));
  // No body stream means nothing to wait for.
  in.ready = !in.body;
  incoming_.push_back(std::move(in));
  // Ready does not mean next: if call 1 is still reading its body, call 2 without one waits behind
  // it.
  if (incoming_.back().ready) return dispatch_ready();
  read_body(call);
}

// Asks for one piece of at most 1 << 20 = 1048576 bytes; body_read appends it and asks again. A
// body of 3 MiB thus takes at least three reads, and a last one that comes back empty.
void GtkShell::Impl::read_body(std::uint64_t call) {
  auto found = std::find_if(incoming_.begin(), incoming_.end(), [&](const Incoming& in) { return in.call == call; });
  if (found == incoming_.end()) return;
  auto* handle = new Weak<Impl>{weak_from_this(), call};
  g_input_stream_read_bytes_async(
      found->body.get(), 1 << 20, G_PRIORITY_DEFAULT, cancellable_.get(),
      [](GObject* stream, GAsyncResult* result, gpointer data) {
        auto* weak = static_cast<Weak<Impl>*>(data);
        GError* failure = nullptr;
        // Finished even when the shell is gone, because the result, bytes or error, has to be
        // collected and freed.
        GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &failure));
        GErrorPtr error(failure);
        if (auto impl = weak->target.lock()) impl->body_read(weak->id, bytes.get(), error.get());
        // An asynchronous read takes no destroy function, so the callback frees its handle itself.
        Weak<Impl>::destroy(weak);
      },
      handle);
}

void GtkShell::Impl::body_read(std::uint64_t call, GBytes* bytes, GError* error) {
  // Looked up by number after each read: other calls may have joined or left the queue meanwhile,
  // which makes a kept iterator or reference unusable.
  auto found = std::find_if(incoming_.begin(), incoming_.end(), [&](const Incoming& in) { return in.call == call; });
  if (found == incoming_.end()) return;
  if (error != nullptr) {
    // Rejected before the erase, as the responder is reached through the entry. The queue is then
    // tried again, because calls behind this one may have been ready and waiting.
    found->request.responder->reject_text(std::string("The call's body could not be read: ") + error->message);
    incoming_.erase(found);
    return dispatch_ready();
  }
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty read without an error is the end of the stream, so the body is whole.
  if (size == 0) {
    found->ready = true;
    found->body.reset();
    return dispatch_ready();
  }
  found->request.body.append(data, size);
  read_body(call);
}

void GtkShell::Impl::dispatch_ready() {
  // In the order the calls came, each once its body is whole.
  while (!incoming_.empty() && incoming_.front().ready && !quitting_) {
    // Taken off the queue before it is dispatched, so a command that leads back here does not meet
    // it again. quitting_ is tested each round because a command may itself start the quit.
    Request request = std::move(incoming_.front().request);
    incoming_.pop_front();
    core_->dispatch(std::move(request));
  }
}

void GtkShell::Impl::receive_custom(WebKitURISchemeRequest* request, const GtkShellOptions::AppSchemeHandler& handler) {
  if (quitting_) return respond(request, plain(503, "The application is quitting"));
  if (!handler) return respond(request, plain(404, "Not found"));
  SchemeCall scheme_call;
  scheme_call.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request without a method counts as GET.
  scheme_call.method = method ? method : "GET";
  scheme_call.headers = headers_of(webkit_uri_scheme_request_get_http_headers(request));
  // Requests from other views over the same context are served too, but carry no view.
  if (webkit_uri_scheme_request_get_web_view(request) == view_) scheme_call.view = page_;
  // Kept with `ipc` false: finish() passes the handler's answer on without the CORS and cache
  // headers and without packing.
  scheme_call.responder = core_->scheme_responder_for(keep_call(request, false));
  handler(*core_, std::move(scheme_call));
}

gboolean GtkShell::Impl::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // FALSE leaves other decisions, such as those about responses, to WebKit's default.
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (navigate(uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  // TRUE says the decision was made here, so WebKit applies no default of its own.
  return TRUE;
}

bool GtkShell::Impl::navigate(const std::string& uri, bool new_window) {
  switch (decide_navigation(options_.app_origin, {uri, new_window})) {
    case NavigationVerdict::kAllow:
      return true;
    case NavigationVerdict::kOpenExternally:
      if (options_.opener && !quitting_) {
        // Starting a program may take a while: not on the main thread.
        core_->runtime().spawn_blocking([opener = options_.opener, uri] { opener->open(uri); });
      }
      return false;
    case NavigationVerdict::kRefuse:
      return false;
  }
  return false;
}

void GtkShell::Impl::load_changed(WebKitLoadEvent event) {
  // A new document: the old one's listeners and channels go with it.
  if (event == WEBKIT_LOAD_COMMITTED && page_) page_->new_document();
}

void GtkShell::Impl::page_ended(WebKitWebProcessTerminationReason reason) {
  // While quitting, or with the window gone, there is nothing left to load the page into.
  if (quitting_ || view_ == nullptr) return;
  // The old document's listeners and channels went with its process.
  if (page_) page_->new_document();
  const PageEnd end = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? PageEnd::kCrashed
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageEnd::kOutOfMemory
                                                                           : PageEnd::kEnded;
  // Built from the start address, whatever the page was showing, with the reason for the end
  // worked in.
  const std::string again = page_ended_address(options_.start_url, end);
  // For whoever reads the program's output after the fact.
  std::fprintf(stderr, "The page's web process ended; loading %s\n", again.c_str());
  webkit_web_view_load_uri(view_, again.c_str());
}

GtkShell::GtkShell(GtkShellOptions options) : impl_(std::make_shared<Impl>(std::move(options))) { impl_->start(); }

// Callbacks hold weak handles, so this normally drops the last reference. One that is running has
// locked its handle and keeps the Impl until it returns.
GtkShell::~GtkShell() = default;

ShellCore& GtkShell::core() { return *impl_->core_; }

Status GtkShell::create_window() { return impl_->create_window(nullptr); }

void GtkShell::load_start_page() { impl_->load_start_page(); }

void GtkShell::quit(int status) { impl_->quit(status); }

// True from begin_quit on, not from the moment quit() is called, which only posts it.
bool GtkShell::quitting() const { return impl_->quitting_; }

int GtkShell::exit_status() const { return impl_->exit_status_; }

// Null before create_window and again once begin_quit has run; the caller gets no reference of its
// own.
GtkWindow* GtkShell::window() const { return impl_->window_ ? GTK_WINDOW(impl_->window_.get()) : nullptr; }

WebKitWebView* GtkShell::web_view() const { return impl_->view_; }

WebKitWebContext* GtkShell::web_context() const { return impl_->context_.get(); }

WebKitUserContentManager* GtkShell::user_content_manager() const { return impl_->content_.get(); }

}  // namespace tarnwick::shell
