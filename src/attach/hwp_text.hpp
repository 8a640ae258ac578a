#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "attach/package_text.hpp"

// Text of HWP 5.0 documents (a Compound File Binary container of record streams).
namespace corvane::attach {

std::expected<std::string, std::string> hwp_text(std::string_view path);
std::expected<std::string, std::string> hwp_text_from(std::string_view bytes,
                                                      inflate_caps caps = {});

}  // namespace corvane::attach
