// Forced into every library source compiled for the browser: the C++
// library that Debian's emscripten ships predates std::bit_cast, which the
// compiler offers as a builtin with the same meaning.
#pragma once
#include <bit>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
