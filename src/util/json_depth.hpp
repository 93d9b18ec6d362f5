#pragma once
// How deeply a JSON text nests, found without parsing it. Documents from the network are
// refused past a fixed depth before they are parsed: working on a deeply nested value
// (copying, printing, comparing) recurses once per level and can exhaust the stack.

#include <cstddef>
#include <string_view>

namespace vrr {

// The deepest any document the runner receives may nest (objects and arrays).
inline constexpr std::size_t kMaxJsonDepth = 64;

// Whether no "[" or "{" outside strings sits deeper than `max_depth` levels. Says nothing
// about whether `text` is valid JSON.
bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace vrr
