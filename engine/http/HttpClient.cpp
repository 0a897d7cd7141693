/*
 * Runs HTTP requests on libcurl's multi interface and reports each through a state object shared
 * with its handle. Send() sets up a transfer and stores it in a map keyed by the easy handle;
 * Poll() drives all transfers, during which the callbacks collect headers and body, and passes
 * finished ones to Finish(). Finish() settles the result and the downloaded file before it marks
 * the state done. Connections between transfers run through one share handle, which holds the
 * cookies.
 */
#include "engine/http/HttpClient.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "engine/http/UrlEncode.h"

namespace engine {

struct HttpClient::Curl {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;

  Curl() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    share = curl_share_init();
    if (!multi || !share) throw std::runtime_error("libcurl could not be initialised");
    // Only the owner's thread touches this client, so the share needs no lock callbacks.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ~Curl() {
    // The easy handles must be gone by now, because libcurl does not free a share that is still in
    // use. The client's destructor clears its transfers before this object is destroyed.
    curl_multi_cleanup(multi);
    curl_share_cleanup(share);
  }
};

// Holds what libcurl points into while a request runs. It lives on the heap and its address stays
// the same when ownership moves into the map, so the raw pointers given to libcurl remain valid.
struct HttpClient::Transfer {
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string postBody;
  std::string statusLine;
  std::string downloadPath;
  std::string tempPath;
  std::FILE* file = nullptr;
  bool writeFailed = false;
  char errorText[CURL_ERROR_SIZE] = {};
  std::shared_ptr<HttpHandle::State> state;

  // Any transfer dropped before its file is renamed closes and deletes the ".part" file here,
  // which covers failed setup, error replies and cancellation alike.
  ~Transfer() {
    if (file) std::fclose(file);
    if (!tempPath.empty()) std::remove(tempPath.c_str());
    curl_slist_free_all(headerList);
    curl_easy_cleanup(easy);
  }
};

namespace {

std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpClient::Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after "100 Continue" or a proxy's reply) starts the headers afresh.
    transfer->statusLine = Trim(line);
    transfer->state->response.headers.clear();
    return size * count;
  }
  size_t colon = line.find(':');
  // Skips lines without a colon, such as the blank line that ends each header block.
  if (colon == std::string_view::npos) return size * count;
  // Splits at the first colon only, so a value like "12:30" keeps its own.
  transfer->state->response.headers.emplace_back(Trim(line.substr(0, colon)),
                                                 Trim(line.substr(colon + 1)));
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpClient::Transfer*>(user);
  size_t bytes = size * count;
  if (!transfer->file) {
    transfer->state->response.body.append(data, bytes);
    return bytes;
  }
  if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
    // libcurl would report only a general write error, so this flag lets Finish() name the file
    // instead.
    transfer->writeFailed = true;
    return 0;  // aborts the transfer
  }
  return bytes;
}

}  // namespace

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options)
    : options_(std::move(options)), curl_(std::make_unique<Curl>()) {}

// Handles share the state and can outlive the client. Marking each one done lets a routine that
// waits on it resume instead of waiting for good.
HttpClient::~HttpClient() {
  for (auto& [easy, transfer] : transfers_) {
    // Detached first, because clearing the map below cleans up the easy handles.
    curl_multi_remove_handle(curl_->multi, transfer->easy);
    transfer->state->response.transportFailed = true;
    transfer->state->response.error = "request cancelled";
    transfer->state->done = true;
  }
  transfers_.clear();
}

HttpHandle HttpClient::Get(std::string url, HttpHeaders headers) {
  return Send({HttpMethod::Get, std::move(url), std::move(headers), {}, {}});
}

HttpHandle HttpClient::PostForm(std::string url,
                                std::vector<std::pair<std::string, std::string>> fields,
                                HttpHeaders headers) {
  return Send({HttpMethod::Post, std::move(url), std::move(headers), std::move(fields), {}});
}

HttpHandle HttpClient::Head(std::string url, HttpHeaders headers) {
  return Send({HttpMethod::Head, std::move(url), std::move(headers), {}, {}});
}

HttpHandle HttpClient::Download(std::string url, std::string path, HttpHeaders headers) {
  return Send({HttpMethod::Get, std::move(url), std::move(headers), {}, std::move(path)});
}

// Always returns a usable handle. A setup failure gives one that is already done with a transport
// failure, so callers handle early and late errors in the same way.
HttpHandle HttpClient::Send(HttpRequest request) {
  auto transfer = std::make_unique<Transfer>();
  transfer->state = std::make_shared<HttpHandle::State>();
  HttpHandle handle(transfer->state);
  // The unfinished transfer is still owned by the local pointer, so returning through this also
  // frees whatever was set up so far.
  auto fail = [&](std::string error) {
    transfer->state->response.transportFailed = true;
    transfer->state->response.error = std::move(error);
    transfer->state->done = true;
    return handle;
  };

  transfer->easy = curl_easy_init();
  if (!transfer->easy) return fail("libcurl could not create a transfer");
  CURL* easy = transfer->easy;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SHARE, curl_->share);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // turns the cookie engine on, reads no file
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // Keeps libcurl from using signals, which affect the whole process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

  switch (request.method) {
    case HttpMethod::Get:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::Head:
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::Post:
      transfer->postBody = FormBody(request.form);
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // libcurl keeps this pointer and does not copy the body, so postBody must be filled before
      // this call and left unchanged until the transfer ends.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->postBody.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer->postBody.size()));
      request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
      // A larger form would otherwise wait for "100 Continue" before it is sent.
      request.headers.emplace_back("Expect", "");
      break;
  }
  // A header named "Expect" is turned into the removing form whatever its value, so a caller
  // cannot send one of its own under that spelling.
  for (const auto& [name, value] : request.headers) {
    // "Name;" is curl's form for a header with an empty value; "Name:" would remove it.
    std::string line = name == "Expect" ? "Expect:"
                       : value.empty()  ? name + ";"
                                        : name + ": " + value;
    // libcurl reads the list during the transfer, so it belongs to the transfer and is freed with
    // it.
    transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);

  if (!request.downloadPath.empty()) {
    transfer->downloadPath = request.downloadPath;
    transfer->tempPath = request.downloadPath + ".part";
    transfer->file = std::fopen(transfer->tempPath.c_str(), "wb");
    if (!transfer->file) {
      // Nothing was opened, so the destructor must not delete a file of that name.
      transfer->tempPath.clear();
      return fail("cannot write " + request.downloadPath);
    }
  }

  if (curl_multi_add_handle(curl_->multi, easy) != CURLM_OK) {
    return fail("libcurl refused the transfer");
  }
  // The raw pointer was copied out earlier, so the key stays valid while the owner is moved.
  transfers_.emplace(easy, std::move(transfer));
  return handle;
}

void HttpClient::Poll() {
  int running = 0;
  curl_multi_perform(curl_->multi, &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(curl_->multi, &queued)) {
    // Finish() removes the handle, which invalidates the message. Both values are therefore read
    // from it before the call, and it is not touched again.
    if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
  }
}

// Only waits: nothing completes until the next Poll().
void HttpClient::Wait(std::chrono::milliseconds timeout) {
  curl_multi_poll(curl_->multi, nullptr, 0, static_cast<int>(timeout.count()), nullptr);
}

void HttpClient::Finish(void* easyHandle, int code) {
  auto found = transfers_.find(easyHandle);
  if (found == transfers_.end()) return;
  std::unique_ptr<Transfer> transfer = std::move(found->second);
  // The entry leaves the map first, so the request no longer counts in InFlight(), and the local
  // pointer frees it when this method returns.
  transfers_.erase(found);
  // An easy handle must leave the multi handle before it is cleaned up.
  curl_multi_remove_handle(curl_->multi, transfer->easy);

  HttpResponse& response = transfer->state->response;
  auto result = static_cast<CURLcode>(code);
  if (result != CURLE_OK) {
    response.transportFailed = true;
    response.error = transfer->writeFailed    ? "cannot write " + transfer->downloadPath
                     : transfer->errorText[0] ? transfer->errorText
                                              : curl_easy_strerror(result);
    // Headers of a broken reply are dropped, while body bytes that already arrived stay and the
    // status remains 0.
    response.headers.clear();
  } else {
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &response.status);
    if (response.status >= 400) response.error = transfer->statusLine;
  }

  if (transfer->file) {
    // Closing flushes buffered data, so a full disk may show only here. The pointer is cleared
    // next to keep the destructor from closing the file twice.
    bool closed = std::fclose(transfer->file) == 0;
    transfer->file = nullptr;
    // The body of an error reply also went to the ".part" file. Skipping the rename leaves a file
    // already at the target path untouched, and the destructor removes the temporary one.
    if (!response.transportFailed && response.status < 400) {
      std::error_code error;
      if (closed) std::filesystem::rename(transfer->tempPath, transfer->downloadPath, error);
      if (!closed || error) {
        response.transportFailed = true;
        response.error = "cannot write " + transfer->downloadPath;
      } else {
        transfer->tempPath.clear();  // renamed: nothing left to remove
      }
    }
  }
  // Set last, so the status, error text and file are final once IsDone() holds.
  transfer->state->done = true;
}

void HttpClient::ClearCookies() {
  // The jar lives in the share; an easy handle attached to it is the way to reach it.
  CURL* easy = curl_easy_init();
  if (!easy) return;
  curl_easy_setopt(easy, CURLOPT_SHARE, curl_->share);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  // "ALL" is a libcurl command word here that erases every cookie, not a cookie to add.
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(easy);
}

}  // namespace engine
