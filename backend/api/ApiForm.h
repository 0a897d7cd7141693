#pragma once

#include <httplib.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "backend/http/Form.h"

namespace backend {

// The form of a writing request; empty with `error` set when it is malformed or carries a
// field the endpoint does not take.
inline std::optional<Form> ReadRequestForm(const httplib::Request& req,
                                           std::initializer_list<std::string_view> allowed,
                                           std::string& error) {
  auto form = Form::Parse(req.body, error);
  if (!form) return std::nullopt;
  if (const std::string* unknown = form->Unknown(allowed)) {
    error = "Unknown field: " + *unknown;
    return std::nullopt;
  }
  return form;
}

// A reading request takes no query.
inline std::optional<std::string> UnexpectedQuery(const httplib::Request& req) {
  if (req.params.empty()) return std::nullopt;
  return "Unknown field: " + req.params.begin()->first;
}

}  // namespace backend
