#pragma once
// Lenient argument readers: a wrong type is never an error by itself, the tool then says in
// Korean what it cannot do. Header-only so the control tools share them.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline const nlohmann::json* arg_member(const nlohmann::json& input, std::string_view key) {
  if (!input.is_object()) return nullptr;
  auto it = input.find(key);
  return it == input.end() ? nullptr : &*it;
}

// A JSON text, else the empty text.
inline std::string get_str_arg(const nlohmann::json& input, std::string_view key) {
  auto* v = arg_member(input, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// A JSON text, else absent.
inline std::optional<std::string> opt_str_arg(const nlohmann::json& input, std::string_view key) {
  auto* v = arg_member(input, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A non-negative JSON integer, else absent. nlohmann keeps 1.0 as a float, so it is refused.
inline std::optional<std::uint64_t> uint_arg(const nlohmann::json& input, std::string_view key) {
  auto* v = arg_member(input, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

// The element id of the control tools: a non-negative integer taken as 32 bits.
inline std::optional<std::uint32_t> id_arg(const nlohmann::json& input) {
  auto v = uint_arg(input, "id");
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// Any JSON number as a 64-bit float, else 0.
inline double number_arg(const nlohmann::json& input, std::string_view key) {
  auto* v = arg_member(input, key);
  return v != nullptr && v->is_number() ? v->get<double>() : 0.0;
}

// "x" and "y" when both are JSON integers; each is taken as a signed 32-bit number.
inline std::optional<std::pair<std::int32_t, std::int32_t>> point_args(const nlohmann::json& input) {
  auto* x = arg_member(input, "x");
  auto* y = arg_member(input, "y");
  auto as_i32 = [](const nlohmann::json* v) -> std::optional<std::int32_t> {
    if (v == nullptr || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned()) return static_cast<std::int32_t>(v->get<std::uint64_t>());
    return static_cast<std::int32_t>(v->get<std::int64_t>());
  };
  auto px = as_i32(x), py = as_i32(y);
  if (!px || !py) return std::nullopt;
  return std::pair{*px, *py};
}

}  // namespace corvane
