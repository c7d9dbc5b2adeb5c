// libcurl's callbacks for one transfer: the context is its RequestState. They run on the transfer
// thread inside curl_multi_perform and take Transport::mutex() for what they record.
#pragma once

#include <curl/curl.h>

#include <cstddef>

namespace plat::http::detail {

size_t OnBody(char* bytes, size_t one, size_t count, void* context);
size_t OnHeaderLine(char* bytes, size_t one, size_t count, void* context);
int OnResolverStart(void*, void*, void* context);
curl_socket_t OnOpenSocket(void* context, curlsocktype, curl_sockaddr* address);
int OnConnected(void* context, char* address, char*, int, int);

}  // namespace plat::http::detail
