/*
 * Serves package-scheme requests from one folder through the web engine's custom URI scheme hook.
 * Registration stores the folder in a heap object that the engine passes back with each request
 * and frees with FreeSchemeFolder. Each request runs its address through PackageRelativePath and
 * then FileInsideFolder. A refusal, or a file that cannot be opened, finishes with a not-found
 * error. A found file is streamed with its size when known, its MIME type, and headers that apply
 * the content policy, forbid caching and allow the package origin.
 */
#include "packagescheme.h"

#include <libsoup/soup.h>

#include "packagefiles.h"

namespace plat::ui::detail {

namespace {

struct SchemeFolder {
  std::string folder;
};

void FinishNotFound(WebKitURISchemeRequest* request, const char* uri) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void ServePackageRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeFolder*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A null address becomes empty, which PackageRelativePath refuses.
  auto relative = PackageRelativePath(uri ? uri : "");
  auto file = relative ? FileInsideFolder(scheme->folder, *relative) : std::nullopt;
  if (!file) return FinishNotFound(request, uri);

  GFile* gfile = g_file_new_for_path(file->c_str());
  GFileInputStream* stream = g_file_read(gfile, nullptr, nullptr);
  GFileInfo* info = stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)
                           : nullptr;
  g_object_unref(gfile);
  if (!stream) return FinishNotFound(request, uri);
  // When the size is unknown, -1 is passed as the stream length, which the engine takes as an
  // unknown length.
  const gint64 size = info ? g_file_info_get_size(info) : -1;
  if (info) g_object_unref(info);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
  g_object_unref(stream);
  // relative holds a value here because file is set only from it. The type comes from the address
  // name, not the resolved file, so a link keeps the name's extension.
  webkit_uri_scheme_response_set_content_type(response, MimeTypeForName(*relative).c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The engine applies CORS to fetches on a custom scheme even from the package's own pages.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "stubui://package");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void FreeSchemeFolder(gpointer data) { delete static_cast<SchemeFolder*>(data); }

}  // namespace

void RegisterPackageScheme(WebKitWebContext* context, const std::string& folder) {
  // From here the engine owns the SchemeFolder and calls FreeSchemeFolder when it drops the
  // handler.
  webkit_web_context_register_uri_scheme(context, kPackageScheme, ServePackageRequest, new SchemeFolder{folder},
                                         FreeSchemeFolder);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPackageScheme);
  webkit_security_manager_register_uri_scheme_as_local(security, kPackageScheme);
  // CORS-enabled registration goes with the Access-Control-Allow-Origin header that every response
  // carries.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPackageScheme);
}

}  // namespace plat::ui::detail
