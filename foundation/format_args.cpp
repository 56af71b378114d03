// Rewrites each Windows-dialect conversion for the C library by its argument's real type.
#include "foundation/format_args.h"

#include <cassert>
#include <cstdio>

#include "platform/resources.h"
#include "platform/text.h"

namespace foundation {
namespace {

using Kind = FormatArg::Kind;

// Chars and wide chars count as integers too, so %d accepts a character, %c accepts any integer,
// and a '*' width or precision may come from either.
bool IsInteger(const FormatArg& arg) {
  return arg.kind == Kind::Signed || arg.kind == Kind::Unsigned || arg.kind == Kind::Char ||
         arg.kind == Kind::WideChar;
}

bool IsText(const FormatArg& arg) {
  return arg.kind == Kind::NarrowText || arg.kind == Kind::WideText;
}

// The argument's bits at its own width, read unsigned or signed.
unsigned long long OwnWidthUnsigned(const FormatArg& arg) {
  // Eight bytes or more keeps the whole value; this also avoids a shift by 64, which the mask
  // below would need.
  if (arg.size >= 8) return arg.unsignedValue;
  // Keeps the low size*8 bits: a 2-byte argument holding -1 becomes 0xFFFF, that is 65535.
  return arg.unsignedValue & ((1ULL << (arg.size * 8)) - 1);
}

long long OwnWidthSigned(const FormatArg& arg) {
  if (arg.size >= 8) return static_cast<long long>(arg.unsignedValue);
  const unsigned long long bits = OwnWidthUnsigned(arg);
  const unsigned long long sign = 1ULL << (arg.size * 8 - 1);
  // Sign-extends from the argument's own top bit. For a 1-byte argument, 0xFF gives 0x7F - 0x80 =
  // -1, and 0x7F gives 0xFF - 0x80 = 127.
  return static_cast<long long>(bits ^ sign) - static_cast<long long>(sign);
}

// One parsed conversion: flags, width, precision and letter.
struct Spec {
  std::string flags;
  // -1 means no width was written; -1 in precision likewise means none.
  int width = -1;
  int precision = -1;
  char conversion = 0;
};

// Output is built in the format's own character type.
template <typename Char>
struct Output {
  std::basic_string<Char> text;

  // Wide output takes each byte as one unit, so only ASCII keeps its meaning here; the C library's
  // numeric output is ASCII.
  void AppendAscii(std::string_view ascii) {
    if constexpr (sizeof(Char) == 1) {
      text.append(ascii);
    } else {
      text.append(ascii.begin(), ascii.end());
    }
  }
};

// Measures with a null buffer first, then writes into a string of exactly that length. The +1 lets
// snprintf's terminator fall into the slot std::string keeps after its last character.
std::string CFormat(const std::string& spec, auto value) {
  const int needed = std::snprintf(nullptr, 0, spec.c_str(), value);
  // A failing or empty conversion gives empty text rather than a negative size.
  if (needed <= 0) return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  std::snprintf(out.data(), out.size() + 1, spec.c_str(), value);
  return out;
}

// Rebuilds a C spec with a chosen length: flags "-", width 5, precision 2, length "ll" and 'd'
// give "%-5.2lld".
std::string CSpec(const Spec& spec, std::string_view length, char conversion) {
  std::string out = "%";
  out += spec.flags;
  if (spec.width >= 0) out += std::to_string(spec.width);
  if (spec.precision >= 0) {
    out += '.';
    out += std::to_string(spec.precision);
  }
  out += length;
  out += conversion;
  return out;
}

template <typename Char>
std::basic_string<Char> TextOf(const FormatArg& arg) {
  // A null text pointer prints "(null)" at either width.
  if (arg.isNull) {
    if constexpr (sizeof(Char) == 1)
      return "(null)";
    else
      return L"(null)";
  }
  std::wstring resource;
  // A string-table id is looked up; an id with no string gives empty text.
  if (arg.resourceId != 0) resource = platform::FindResourceString(arg.resourceId).value_or(L"");
  if constexpr (sizeof(Char) == 1) {
    if (arg.resourceId != 0) return platform::EncodeUtf8(resource);
    if (arg.kind == Kind::NarrowText) return std::string(arg.narrow);
    return platform::EncodeUtf8(arg.wide);
  } else {
    if (arg.resourceId != 0) return resource;
    if (arg.kind == Kind::WideText) return std::wstring(arg.wide);
    return platform::DecodeUtf8(arg.narrow);
  }
}

template <typename Char>
std::basic_string<Char> CharOf(const FormatArg& arg) {
  // The bits are taken at the argument's own width, then kept in one wchar_t.
  const auto code = static_cast<wchar_t>(OwnWidthUnsigned(arg));
  if constexpr (sizeof(Char) == 1) {
    if (arg.kind == Kind::Char) return std::string(1, static_cast<char>(code));
    return platform::EncodeUtf8(std::wstring_view(&code, 1));
  } else {
    // A narrow char of 0x80 or above is no character on its own, so wide output shows U+FFFD for
    // it.
    if (arg.kind == Kind::Char && code >= 0x80) return std::wstring(1, wchar_t{0xFFFD});
    return std::wstring(1, code);
  }
}

// Applies precision (strings only) and width to a piece of text.
template <typename Char>
void AppendPadded(Output<Char>& out, std::basic_string_view<Char> piece, const Spec& spec,
                  bool cutToPrecision) {
  // Precision cuts only text: "%.3s" of "abcdef" gives "abc". Width and precision count units of
  // the output type.
  if (cutToPrecision && spec.precision >= 0 && piece.size() > static_cast<size_t>(spec.precision)) {
    piece = piece.substr(0, static_cast<size_t>(spec.precision));
  }
  const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  const size_t pad = width > piece.size() ? width - piece.size() : 0;
  // The '-' flag pads on the right: "%-5s" of "ab" gives "ab" followed by three spaces.
  const bool left = spec.flags.find('-') != std::string::npos;
  if (!left) out.text.append(pad, Char(' '));
  out.text.append(piece);
  if (left) out.text.append(pad, Char(' '));
}

// Text of the format's own width is appended straight from the argument, without a copy.
template <typename Char>
void AppendText(Output<Char>& out, const FormatArg& arg, const Spec& spec) {
  // Only non-null text that is not a resource id can be appended straight from its view.
  const bool plain = !arg.isNull && arg.resourceId == 0;
  if constexpr (sizeof(Char) == 1) {
    if (plain && arg.kind == Kind::NarrowText) return AppendPadded(out, arg.narrow, spec, true);
  } else {
    if (plain && arg.kind == Kind::WideText) return AppendPadded(out, arg.wide, spec, true);
  }
  const std::basic_string<Char> converted = TextOf<Char>(arg);
  AppendPadded(out, std::basic_string_view<Char>(converted), spec, true);
}

// Formats one conversion; false when the arguments do not suit it.
template <typename Char>
bool Convert(Output<Char>& out, const Spec& spec, const FormatArg& arg) {
  switch (spec.conversion) {
    case 'd':
    case 'i':
      if (!IsInteger(arg)) return false;
      // Printed as long long from the argument's own width, so the written length modifier has no
      // effect: a short -1 prints -1.
      out.AppendAscii(CFormat(CSpec(spec, "ll", 'd'), OwnWidthSigned(arg)));
      return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      if (!IsInteger(arg)) return false;
      // Unsigned at the argument's own width: an int -1 with %x gives ffffffff, not sixteen f's.
      out.AppendAscii(CFormat(CSpec(spec, "ll", spec.conversion), OwnWidthUnsigned(arg)));
      return true;
    case 'c':
    case 'C':
      if (!IsInteger(arg)) return false;
      AppendPadded(out, std::basic_string_view<Char>(CharOf<Char>(arg)), spec, false);
      return true;
    case 's':
    case 'S':
      // %s and %S both take text of either width; the argument's kind decides the conversion, not
      // the letter.
      if (!IsText(arg)) return false;
      AppendText(out, arg, spec);
      return true;
    case 'p':
      // Text is accepted for %p and prints the address of its characters.
      if (arg.kind != Kind::Pointer && !IsText(arg)) return false;
      out.AppendAscii(
          CFormat(CSpec(spec, "", 'p'), arg.kind == Kind::Pointer ? arg.pointer
                                        : arg.kind == Kind::NarrowText
                                            ? static_cast<const void*>(arg.narrow.data())
                                            : static_cast<const void*>(arg.wide.data())));
      return true;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      // Only a Float argument fits; an integer is never promoted.
      if (arg.kind != Kind::Float) return false;
      out.AppendAscii(CFormat(CSpec(spec, "", spec.conversion), arg.floatValue));
      return true;
    default:
      return false;
  }
}

bool IsConversion(char c) {
  return std::string_view("diuoxXcCsSpeEfFgGaA").find(c) != std::string_view::npos;
}

template <typename Char>
std::basic_string<Char> Format(std::basic_string_view<Char> format, const FormatArg* args,
                               size_t count) {
  Output<Char> out;
  out.text.reserve(format.size() + 16);
  size_t nextArg = 0;
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    const Char c = format[i];
    // Copies the literal run up to the next '%' in one append.
    if (c != Char('%')) {
      const size_t end = format.find(Char('%'), i);
      const size_t stop = end == std::basic_string_view<Char>::npos ? n : end;
      out.text.append(format.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (i + 1 < n && format[i + 1] == Char('%')) {
      out.text.push_back(Char('%'));
      i += 2;
      continue;
    }
    // `start` lets a spec that cannot be converted be copied out as written.
    const size_t start = i++;
    Spec spec;
    bool argumentsFit = true;
    // A '*' consumes one integer argument; a missing or non-integer one marks the whole conversion
    // as unfit, and it is then echoed.
    auto takeInt = [&](int& target) {
      if (nextArg < count && IsInteger(args[nextArg])) {
        target = static_cast<int>(OwnWidthSigned(args[nextArg++]));
      } else {
        argumentsFit = false;
      }
    };
    while (i < n &&
           std::string_view("-+ #0").find(static_cast<char>(format[i])) != std::string_view::npos) {
      spec.flags += static_cast<char>(format[i++]);
    }
    if (i < n && format[i] == Char('*')) {
      takeInt(spec.width);
      // A negative '*' width means left-justify: -6 becomes the '-' flag and width 6.
      if (spec.width < 0 && argumentsFit) {
        spec.flags += '-';
        spec.width = -spec.width;
      }
      ++i;
    } else {
      while (i < n && format[i] >= Char('0') && format[i] <= Char('9')) {
        spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (format[i++] - Char('0'));
        // Digits are capped at 1000000 so the int cannot overflow.
        if (spec.width > 1000000) spec.width = 1000000;
      }
    }
    if (i < n && format[i] == Char('.')) {
      ++i;
      // A '.' with no digits means precision 0; a negative '*' precision stays below zero and so
      // counts as none.
      spec.precision = 0;
      if (i < n && format[i] == Char('*')) {
        takeInt(spec.precision);
        ++i;
      } else {
        while (i < n && format[i] >= Char('0') && format[i] <= Char('9')) {
          spec.precision = spec.precision * 10 + (format[i++] - Char('0'));
          if (spec.precision > 1000000) spec.precision = 1000000;
        }
      }
    }
    // Length modifiers are accepted and ignored: the argument's own type decides.
    while (i < n) {
      const auto m = static_cast<char>(format[i]);
      if (m == 'h' || m == 'l' || m == 'L' || m == 'q' || m == 'j' || m == 'z' || m == 't' ||
          m == 'w') {
        ++i;
      } else if (m == 'I') {
        ++i;
        // "I" alone, "I32" and "I64" are all skipped.
        if (i + 1 < n && ((format[i] == Char('3') && format[i + 1] == Char('2')) ||
                          (format[i] == Char('6') && format[i + 1] == Char('4')))) {
          i += 2;
        }
      } else {
        break;
      }
    }
    if (i >= n || !IsConversion(static_cast<char>(format[i]))) {
      // Not a conversion: the text stays as written and takes no argument.
      out.text.append(format.substr(start, i - start));
      continue;
    }
    spec.conversion = static_cast<char>(format[i++]);
    // The argument is consumed only when it converts; otherwise the spec is echoed and the same
    // argument goes on to the next conversion.
    const bool converted = argumentsFit && nextArg < count && Convert(out, spec, args[nextArg]);
    if (converted) {
      ++nextArg;
    } else {
      assert(!"format argument missing or of the wrong type");
      out.text.append(format.substr(start, i - start));
    }
  }
  // The cut counts units: bytes in narrow output, so a UTF-8 sequence may be split.
  if (out.text.size() > kMaxFormattedLength) out.text.resize(kMaxFormattedLength);
  return std::move(out.text);
}

}  // namespace

std::wstring FormatWide(std::wstring_view format, const FormatArg* args, size_t count) {
  return Format<wchar_t>(format, args, count);
}

std::string FormatNarrow(std::string_view format, const FormatArg* args, size_t count) {
  return Format<char>(format, args, count);
}

}  // namespace foundation
