/*
 * Checks that a link is a web link and passes it to the function given to SetSystemOpen, whose
 * result Open returns.
 */
#include "engine/ui/LinkOpener.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "engine/core/App.h"

namespace engine {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    // Only the text is lowered, so the prefix must be given in lower case.
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

bool IsWebLink(std::string_view url) {
  size_t hostStart = 0;
  if (StartsWithNoCase(url, "https://")) {
    hostStart = 8;
  } else if (StartsWithNoCase(url, "http://")) {
    hostStart = 7;
  } else {
    return false;
  }
  bool clean = std::none_of(url.begin(), url.end(), [](char c) {
    // As a signed char, a byte above 0x7f would be negative and count as a control character.
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
  if (!clean) return false;
  auto host = url.substr(hostStart);
  return !host.empty() && host.front() != '/' && host.front() != '-';
}

LinkOpener& LinkOpener::Of(App& app) {
  if (auto* opener = app.Service<LinkOpener>()) return *opener;
  return app.AddService(std::make_unique<LinkOpener>(app));
}

bool LinkOpener::Open(std::string_view url) {
  if (!IsWebLink(url)) {
    // Refused text can have any length, so the log gets at most 200 bytes.
    app_.log().Warning("link: not a web link, not opened: " + std::string(url.substr(0, 200)));
    return false;
  }
  if (!systemOpen_) {
    app_.log().Warning("link: no browser on this device for " + std::string(url));
    return false;
  }
  return systemOpen_(url);
}

}  // namespace engine
