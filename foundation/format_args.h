// The printf front end: formats in the Windows dialect with arguments described by their type.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace foundation {

// One argument of a format call, captured with its C++ type.
struct FormatArg {
  enum class Kind { NarrowText, WideText, Signed, Unsigned, Char, WideChar, Float, Pointer };
  Kind kind;
  int size = 0;  // bytes of an integer argument, so that its own width is kept
  long long signedValue = 0;
  unsigned long long unsignedValue = 0;
  double floatValue = 0;
  const void* pointer = nullptr;
  std::string_view narrow;  // text arguments; `isNull` marks a null pointer
  std::wstring_view wide;
  bool isNull = false;
  unsigned resourceId = 0;  // a text pointer whose value is a string-table id
};

// Text arguments: any string type or character pointer of either width.
template <typename T>
FormatArg MakeFormatArg(const T& value) {
  using D = std::decay_t<T>;
  FormatArg arg{};
  if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    arg.kind = FormatArg::Kind::NarrowText;
    const auto address = reinterpret_cast<std::uintptr_t>(value);
    arg.isNull = address == 0;
    if (address > 65535)
      arg.narrow = value;
    else
      arg.resourceId = static_cast<unsigned>(address);
  } else if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>) {
    arg.kind = FormatArg::Kind::WideText;
    const auto address = reinterpret_cast<std::uintptr_t>(value);
    arg.isNull = address == 0;
    if (address > 65535)
      arg.wide = value;
    else
      arg.resourceId = static_cast<unsigned>(address);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    arg.kind = FormatArg::Kind::NarrowText;
    arg.narrow = std::string_view(value);
  } else if constexpr (std::is_convertible_v<const T&, std::wstring_view>) {
    arg.kind = FormatArg::Kind::WideText;
    arg.wide = std::wstring_view(value);
  } else if constexpr (std::is_same_v<D, char>) {
    arg.kind = FormatArg::Kind::Char;
    arg.size = 1;
    arg.signedValue = static_cast<unsigned char>(value);
    arg.unsignedValue = static_cast<unsigned char>(value);
  } else if constexpr (std::is_same_v<D, wchar_t>) {
    arg.kind = FormatArg::Kind::WideChar;
    arg.size = sizeof(wchar_t);
    arg.signedValue = value;
    arg.unsignedValue = static_cast<unsigned long long>(static_cast<std::uint32_t>(value));
  } else if constexpr (std::is_same_v<D, bool>) {
    arg.kind = FormatArg::Kind::Signed;
    arg.size = sizeof(int);
    arg.signedValue = value ? 1 : 0;
    arg.unsignedValue = value ? 1 : 0;
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    using I = std::conditional_t<std::is_enum_v<D>, std::underlying_type<D>, std::type_identity<D>>;
    using V = typename I::type;
    const V v = static_cast<V>(value);
    arg.kind = std::is_signed_v<V> ? FormatArg::Kind::Signed : FormatArg::Kind::Unsigned;
    arg.size = sizeof(V);
    arg.signedValue = static_cast<long long>(v);
    arg.unsignedValue = static_cast<unsigned long long>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    arg.kind = FormatArg::Kind::Float;
    arg.floatValue = static_cast<double>(value);
  } else if constexpr (std::is_pointer_v<D>) {
    arg.kind = FormatArg::Kind::Pointer;
    arg.pointer = static_cast<const void*>(value);
  } else {
    static_assert(std::is_pointer_v<D>, "unsupported format argument type");
  }
  return arg;
}

// Largest output of one format call; longer output is cut to this many units.
inline constexpr size_t kMaxFormattedLength = 43008;

// Formats `format` (Windows dialect) into wide text. Each conversion is rewritten by its
// argument's type; a missing or mismatched argument leaves the conversion as written (and
// asserts in debug builds). Output longer than kMaxFormattedLength is cut.
std::wstring FormatWide(std::wstring_view format, const FormatArg* args, size_t count);

// Narrow twin of FormatWide: UTF-8 output, lengths in bytes.
std::string FormatNarrow(std::string_view format, const FormatArg* args, size_t count);

}  // namespace foundation
