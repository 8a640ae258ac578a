// fmt's compiled part (what libfmt.so holds: the type-erased formatting and its explicit
// instantiations), built into the executable. The tool-server role then loads no libfmt.so and,
// in the release build, no libstdc++.so either (see src/CMakeLists.txt): agents start it for every
// session, and most of such a start was the dynamic loader mapping and relocating libraries.
//
// FMT_SHARED would give these definitions default visibility; without it they stay hidden, so
// the executable never exports them and the app module keeps binding to its own libfmt.so.
#undef FMT_SHARED
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

template auto dragonbox::to_decimal(float x) noexcept -> dragonbox::decimal_fp<float>;
template auto dragonbox::to_decimal(double x) noexcept -> dragonbox::decimal_fp<double>;
template locale_ref::locale_ref(const std::locale& loc);
template auto locale_ref::get<std::locale>() const -> std::locale;
template auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl(locale_ref) -> char;
template void buffer<char>::append(const char*, const char*);
template void vformat_to(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>, locale_ref);

}  // namespace detail
FMT_END_NAMESPACE
