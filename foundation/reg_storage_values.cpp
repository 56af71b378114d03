// The registry store's typed reads and writes of values in the current section.
#include <string>

#include "foundation/integer_text.h"
#include "foundation/reg_storage.h"

namespace reg = platform::registry;

namespace {

// Both string kinds count as text: ReadValue returns them as stored, and WriteRawValue lets them
// into the unnamed value whatever numbersAsText says.
bool IsTextType(std::uint32_t type) {
  return type == reg::kTypeString || type == reg::kTypeExpandString;
}

// DWORD and QWORD both count as numbers: ReadValue gives either as decimal text, and WriteRawValue
// turns either into decimal text when it goes to the unnamed value.
bool IsNumberType(std::uint32_t type) { return type == reg::kTypeDword || type == reg::kTypeQword; }

// The little-endian number in the first `width` bytes (missing bytes count as 0).
std::uint64_t NumberOf(std::span<const std::uint8_t> bytes, size_t width) {
  std::uint64_t value = 0;
  // Byte i is shifted left by 8*i, so {0x34, 0x12} with width 4 gives 0x1234, and with width 4
  // only the first four of eight bytes are read.
  for (size_t i = 0; i < width && i < bytes.size(); ++i) {
    value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  }
  return value;
}

std::vector<std::uint8_t> LittleEndian(std::uint64_t value, size_t width) {
  std::vector<std::uint8_t> bytes(width);
  // This is the inverse of NumberOf: 0x1234 with width 4 gives {0x34, 0x12, 0, 0}, and bytes above
  // `width` are dropped.
  for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

}  // namespace

// Opens the section and records the value name; 0 when the section is open, else 1627. Reads stop
// on that code, while WriteRawValue ignores it and creates the keys itself.
int RegStorage::SelectValue(const CWString& name, const CWString& sectionName) {
  OpenSection(sectionName);
  valueName = name;
  return SectionOpen() ? 0 : 1627;
}

int RegStorage::ReadValue(CWString* text, std::vector<std::uint8_t>* bytes, std::uint32_t* size,
                          std::uint32_t* type, CWString name, CWString sectionName) {
  if (SelectValue(name, sectionName) != 0) {
    // A missing section zeroes *type and gives 3, which CopySectionTo tells apart from other
    // failures.
    if (type != nullptr) *type = 0;
    return 3;
  }
  reg::RegValue value;
  // A GetValue error is returned as is, and *type keeps whatever it held before.
  if (const int error = reg::GetValue(SectionKey(), name, value)) return error;
  if (type != nullptr) *type = value.type;
  // Other types, such as binary, skip this branch even when text is asked for, so `text` stays
  // unchanged and the raw bytes are returned below.
  if (text != nullptr && (IsTextType(value.type) || IsNumberType(value.type))) {
    if (IsTextType(value.type)) {
      *text = reg::FromRegString(value.bytes);
    } else {
      std::uint64_t number = 0;
      if (!reg::NumberOf(value.type, value.bytes, number)) return 13;
      *text = std::to_wstring(number);
    }
    // In text form, *size counts the elements of the text converted back by ToRegString, or 0 for
    // empty text, not the stored byte count.
    if (size != nullptr) {
      *size = text->empty() ? 0 : static_cast<std::uint32_t>(reg::ToRegString(*text).size());
    }
    // Cleared so that a caller asking for both text and bytes does not keep stale bytes.
    if (bytes != nullptr) bytes->clear();
    return 0;
  }
  const auto count = static_cast<std::uint32_t>(value.bytes.size());
  // With a buffer, *size is the exact byte count; without one, it is the byte count plus one.
  if (bytes != nullptr) {
    *bytes = std::move(value.bytes);
    if (size != nullptr) *size = count;
  } else if (size != nullptr) {
    *size = count + 1;
  }
  return 0;
}

int RegStorage::ReadBinary(CWString* text, std::vector<std::uint8_t>* bytes, std::uint32_t* size,
                           std::uint32_t* type, CWString name, CWString sectionName) {
  return ReadValue(text, bytes, size, type, std::move(name), std::move(sectionName));
}

int RegStorage::ReadString(CWString& out, CWString defaultValue, CWString name,
                           CWString sectionName) {
  CWString text;
  std::uint32_t type = reg::kTypeNone;
  const int error =
      ReadValue(&text, nullptr, nullptr, &type, std::move(name), std::move(sectionName));
  // A binary value succeeds in ReadValue but leaves `text` unset, so the type test sends it to
  // defaultValue as well.
  out = error == 0 && (IsTextType(type) || IsNumberType(type)) ? text : defaultValue;
  return out.GetLength();
}

// Strings are parsed by ReadClampedInt in `radix`; any type other than string or DWORD returns 0
// with `out` unchanged.
int RegStorage::ReadDword(CWString name, CWString sectionName, int& out, int radix) {
  if (const int error = SelectValue(name, sectionName)) return error;
  reg::RegValue value;
  if (const int error = reg::GetValue(SectionKey(), name, value)) return error;
  if (value.type == reg::kTypeString) {
    out = ReadClampedInt(reg::FromRegString(value.bytes), radix);
  } else if (value.type == reg::kTypeDword) {
    std::uint64_t number = 0;
    if (!reg::NumberOf(value.type, value.bytes, number)) return 13;
    // Goes through uint32 and wraps, so a stored 0xFFFFFFFF reads as -1.
    out = static_cast<int>(static_cast<std::uint32_t>(number));
  }
  return 0;
}

int RegStorage::ReadQword(CWString name, CWString sectionName, std::int64_t& out, int radix) {
  if (const int error = SelectValue(name, sectionName)) return error;
  reg::RegValue value;
  if (const int error = reg::GetValue(SectionKey(), name, value)) return error;
  // Strings are parsed by ReadInteger; types other than string, DWORD or QWORD return 0 with `out`
  // unchanged.
  if (value.type == reg::kTypeString) {
    out = ReadInteger(reg::FromRegString(value.bytes), radix);
  } else if (IsNumberType(value.type)) {
    std::uint64_t number = 0;
    if (!reg::NumberOf(value.type, value.bytes, number)) return 13;
    // A QWORD above the int64 maximum wraps to a negative value.
    out = static_cast<std::int64_t>(number);
  }
  return 0;
}

int RegStorage::GetDword(CWString name, CWString sectionName, int defaultValue) {
  // Starting from the default makes types that ReadDword skips, such as QWORD, also yield the
  // default. Strings are read in radix 16.
  int value = defaultValue;
  return ReadDword(std::move(name), std::move(sectionName), value, 16) == 0 ? value : defaultValue;
}

int RegStorage::WriteRawValue(std::uint32_t type, std::span<const std::uint8_t> data, CWString name,
                              CWString sectionName) {
  // Refused with 5 before any section is opened or created.
  if (readOnly != 0) return 5;
  const bool toUnnamed = name.empty();
  SelectValue(name, sectionName);
  // The unnamed value holds numbers only as text, and other data only without that option;
  // a refusal writes nothing, not even the keys.
  if (toUnnamed && !IsTextType(type) && IsNumberType(type) != (numbersAsText != 0)) return 87;
  // Keys are created only after the unnamed-value check has passed.
  if (!SectionOpen()) {
    if (const int error = CreateKeys(false)) return error;
  }
  // Reached for numbers only when numbersAsText is set. The bytes are read as signed, so DWORD
  // bytes FF FF FF FF are stored as the string "-1".
  if (toUnnamed && IsNumberType(type)) {
    const std::wstring decimal =
        type == reg::kTypeDword ? std::to_wstring(static_cast<std::int32_t>(NumberOf(data, 4)))
                                : std::to_wstring(static_cast<std::int64_t>(NumberOf(data, 8)));
    return reg::SetValue(SectionKey(), name, reg::kTypeString, reg::ToRegString(decimal));
  }
  return reg::SetValue(SectionKey(), name, type, data);
}

bool RegStorage::WriteValue(std::uint32_t type, std::span<const std::uint8_t> data, CWString name,
                            CWString sectionName) {
  // The error code is lost here; callers that need it call WriteRawValue.
  return WriteRawValue(type, data, std::move(name), std::move(sectionName)) == 0;
}

bool RegStorage::WriteDword(std::uint32_t value, CWString name, CWString sectionName) {
  return WriteValue(reg::kTypeDword, LittleEndian(value, 4), std::move(name),
                    std::move(sectionName));
}

bool RegStorage::WriteQword(std::uint64_t value, CWString name, CWString sectionName) {
  return WriteValue(reg::kTypeQword, LittleEndian(value, 8), std::move(name),
                    std::move(sectionName));
}

bool RegStorage::WriteString(CWString text, CWString name, CWString sectionName) {
  return WriteValue(reg::kTypeString, reg::ToRegString(text), std::move(name),
                    std::move(sectionName));
}
