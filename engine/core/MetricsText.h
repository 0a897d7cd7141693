#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// Builds a page in the Prometheus text exposition format (version 0.0.4), the one format every
// metrics scraper reads. Label values are escaped here, so a room name or a request path can
// never break the page or forge a sample.
class MetricsText {
 public:
  using Labels = std::vector<std::pair<std::string, std::string>>;

  // Starts a metric family: its # HELP and # TYPE lines ("counter", "gauge", "histogram").
  void Family(const std::string& name, const std::string& type, const std::string& help);
  void Sample(const std::string& name, const Labels& labels, double value);
  void Sample(const std::string& name, const Labels& labels, uint64_t value);
  const std::string& Text() const { return text_; }

  static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

 private:
  void Head(const std::string& name, const Labels& labels);
  std::string text_;
};

// A label value as the format wants it: backslash, double quote and line feed escaped.
std::string EscapeLabelValue(const std::string& value);

}  // namespace engine
