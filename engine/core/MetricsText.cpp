/*
 * Appends metric lines to one growing string in call order, so a Family call belongs before its
 * samples. Both Sample overloads let Head write the name and escaped labels, then add the value
 * and a line feed. Nothing clears the string.
 */
#include "engine/core/MetricsText.h"

#include <cmath>
#include <cstdio>

namespace engine {

std::string EscapeLabelValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

void MetricsText::Family(const std::string& name, const std::string& type,
                         const std::string& help) {
  std::string oneLine;
  // A line feed in the help would end the comment line early, so it becomes a space.
  for (char c : help) oneLine += c == '\n' ? ' ' : c;
  text_ += "# HELP " + name + " " + oneLine + "\n# TYPE " + name + " " + type + "\n";
}

void MetricsText::Head(const std::string& name, const Labels& labels) {
  text_ += name;
  if (labels.empty()) return;
  text_ += '{';
  bool first = true;
  for (const auto& [key, value] : labels) {
    if (!first) text_ += ',';
    first = false;
    text_ += key + "=\"" + EscapeLabelValue(value) + "\"";
  }
  text_ += '}';
}

void MetricsText::Sample(const std::string& name, const Labels& labels, double value) {
  Head(name, labels);
  // printf would write inf, where the format expects +Inf.
  if (std::isinf(value)) {
    text_ += value > 0 ? " +Inf\n" : " -Inf\n";
    return;
  }
  if (std::isnan(value)) {
    text_ += " NaN\n";
    return;
  }
  char buf[64];
  // 17 digits let a double read back exactly: 0.1 prints as 0.10000000000000001.
  std::snprintf(buf, sizeof buf, " %.17g\n", value);
  text_ += buf;
}

void MetricsText::Sample(const std::string& name, const Labels& labels, uint64_t value) {
  Head(name, labels);
  text_ += " " + std::to_string(value) + "\n";
}

}  // namespace engine
