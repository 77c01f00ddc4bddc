// Forced into every library source compiled for the browser: the C++
// library that Debian's emscripten ships predates std::bit_cast, which the
// compiler offers as a builtin with the same meaning, and
// std::make_unique_for_overwrite, given here as the standard defines it for
// arrays.
#pragma once
#include <bit>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
template <class T>
requires(is_array_v<T>&& extent_v<T> == 0) unique_ptr<T> make_unique_for_overwrite(size_t count) {
    // Default-initialised elements, as the standard function gives.
    return unique_ptr<T>(new remove_extent_t<T>[count]);
}
}  // namespace std
#endif
