#pragma once
// fmt as this program includes it: every file that formats includes this header (util/log.hpp
// does, before spdlog), instead of <fmt/format.h>.
//
// fmt 9 no longer declares its formatting engine, detail::vformat_to<char>, as compiled in its
// library, so every unit that formats or logs compiled it and every type's writer again: a
// fifth of the code of a unit. lib_src/fmt.cpp compiles it once; here the units are told so.
#include <fmt/format.h>

FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to(buffer<char>&, string_view,
                                        basic_format_args<FMT_BUFFER_CONTEXT(char)>, locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
