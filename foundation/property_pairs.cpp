// Property bag parsing, look-ups and expansion.
#include "foundation/property_pairs.h"

#include "foundation/decimal_int.h"

namespace {

std::vector<CWString> SplitCommandLine(const wchar_t* text) {
  // Starts with one empty argument, so null or empty text yields one empty argument, and each
  // blank or tab opens a new one: in `a  "b c"` the two blanks give "a", "", "b c".
  std::vector<CWString> arguments(1);
  if (text == nullptr) return arguments;
  bool quoted = false;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    if (quoted) {
      if (*p != L'"') {
        arguments.back().push_back(*p);
      } else if (p[1] == L'"') {
        // A doubled quote inside quotes yields one literal quote and skips the second; reading
        // p[1] stays in bounds because at worst it is the terminator.
        arguments.back().push_back(L'"');
        ++p;
      } else {
        // A closing quote ends only the quoting, not the argument: `ab"c d"e` yields the single
        // argument `abc de`.
        quoted = false;
      }
    } else if (*p == L' ' || *p == L'\t') {
      arguments.emplace_back();
    } else if (*p == L'"') {
      quoted = true;
    } else {
      arguments.back().push_back(*p);
    }
  }
  return arguments;
}

CWString IndexText(int index) {
  CWString text;
  text.Format(L"%d", index);
  return text;
}

}  // namespace

int CPropertyPairs::ParseArgs(int count, const wchar_t* const* args) {
  std::vector<CWString> list;
  if (const int result = ToStringArray(count, args, list); result != 0) return result;
  return ParseArguments(list);
}

int CPropertyPairs::ParseArgumentList(std::span<const CWString> args) {
  return ParseArguments(args);
}

int CPropertyPairs::ParseCommandLine(const wchar_t* commandLine) {
  return ParseArguments(SplitCommandLine(commandLine));
}

int CPropertyPairs::ParseStringList(const wchar_t* const* list) {
  for (; list != nullptr && *list != nullptr; ++list) {
    const CWString text(*list);
    const size_t equals = text.find(L'=');
    // Only the value is trimmed, so " a =1" is stored under the name " a "; "=1" is skipped for
    // its empty name.
    if (equals == CWString::npos || equals == 0) continue;
    CWString value = text.substr(equals + 1);
    Store(text.substr(0, equals), value.Trim());
  }
  return 0;
}

bool CPropertyPairs::GetInt(const CWString& name, int& out) const {
  if (!HasValue(name)) return false;
  out = ReadDecimalInt(pairs[FindPair(name, false)].second);
  return true;
}

bool CPropertyPairs::GetBool(const CWString& name, int& out) const {
  if (!HasValue(name)) return false;
  const CWString& value = pairs[FindPair(name, false)].second;
  // Either test gives 1: "3" and "y" give 1, while "-2", "0" and "yes" give 0.
  out = ReadDecimalInt(value) > 0 || value.CompareNoCase(L"Y") == 0 ? 1 : 0;
  return true;
}

bool CPropertyPairs::GetIsZero(const CWString& name, int& out) const {
  if (!HasValue(name)) return false;
  out = ReadDecimalInt(pairs[FindPair(name, false)].second) == 0 ? 1 : 0;
  return true;
}

bool CPropertyPairs::HasValueNoCase(const CWString& name) const {
  const size_t found = FindPair(name, true);
  return found < pairs.size() && !pairs[found].second.empty();
}

bool CPropertyPairs::HasValue(const CWString& name) const {
  const size_t found = FindPair(name, false);
  return found < pairs.size() && !pairs[found].second.empty();
}

int CPropertyPairs::GetValue(const CWString& name, CWString& out, bool ignoreCase) const {
  const size_t found = FindPair(name, ignoreCase);
  out = found < pairs.size() ? pairs[found].second : CWString();
  // The length doubles as the result, so an empty value and a missing name both give 0.
  return out.GetLength();
}

int CPropertyPairs::Merge(const CPropertyPairs& other, bool overwrite, bool ignoreCase) {
  // By index over a fixed count with copies: `other` may be this bag.
  const size_t count = other.pairs.size();
  for (size_t i = 0; i < count; ++i) {
    const Pair pair = other.pairs[i];
    const size_t found = FindPair(pair.first, ignoreCase);
    // Pairs appended earlier in this loop are searched too, so a name repeated in `other` is
    // appended once and its later copies overwrite or are dropped; an empty name is never found,
    // so it is always appended.
    if (found == pairs.size()) {
      pairs.push_back(pair);
    } else if (overwrite) {
      pairs[found].second = pair.second;
    }
  }
  return 1;
}

int CPropertyPairs::Add(const CWString& name, const CWString& value) {
  pairs.emplace_back(name, value);
  return 1;
}

int CPropertyPairs::Set(const CWString& name, const CWString& value) {
  const size_t found = FindPair(name, false);
  if (found == pairs.size()) return Add(name, value);
  pairs[found].second = value;
  return 1;
}

CWString CPropertyPairs::ExpandAll(const CWString& text) const {
  CWString result = text;
  // With 3 passes and A=%B%, B=%C%, C=x, "%A%" becomes "%B%", then "%C%", then "x"; a fourth level
  // would stay unexpanded. The loop also stops once no '%' is left.
  for (int passes = expansionPasses == 0 ? 1 : expansionPasses;
       passes > 0 && result.find(L'%') != CWString::npos; --passes) {
    result = Expand(result);
  }
  return result;
}

CWString CPropertyPairs::Expand(const CWString& text) const {
  // A loop rather than one call per reference: long texts must not deepen the stack.
  CWString result;
  size_t position = 0;
  for (;;) {
    const size_t open = text.find(L'%', position);
    const size_t close = open == CWString::npos ? open : text.find(L'%', open + 1);
    // Without a closing '%' the scan ends, and the rest, the lone '%' included, is copied as is
    // after the loop.
    if (close == CWString::npos) break;
    result.append(text, position, open - position);
    const CWString name = text.substr(open + 1, close - open - 1);
    CWString value;
    if (name.empty()) {
      result.push_back(L'%');
    } else if (ExpandReference(name, value)) {
      result.append(value);
    } else {
      // An unknown reference is copied with both signs and scanning resumes after its closing one:
      // in "%x%y%" with x unknown the middle '%' is not reused as an opener, so the text comes
      // back unchanged.
      result.append(text, open, close + 1 - open);
    }
    position = close + 1;
  }
  result.append(text, position);
  return result;
}

int CPropertyPairs::ToStringArray(int count, const wchar_t* const* texts,
                                  std::vector<CWString>& out) const {
  out.clear();
  if (count <= 0 || texts == nullptr) return 1627;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out.emplace_back(texts[i] == nullptr ? L"" : texts[i]);
  return 0;
}

bool CPropertyPairs::ParseArgument(const CWString& argument, const wchar_t* prefix, int index) {
  // Find searches anywhere in the argument, so "a/b" is also taken as a switch, named from the
  // text right after the '/'.
  const int at = argument.Find(prefix);
  if (at < 0) return false;
  const size_t after = static_cast<size_t>(at) + std::wstring_view(prefix).size();
  CWString name;
  CWString value;
  if (parseMode <= 1) {
    // Modes 0 and 1 take one character as the name and the trimmed rest as the value: "/vfoo"
    // stores SLASH_v=foo, and "/v" alone stores the argument's index.
    name = argument.substr(after, 1);
    if (after + 1 < argument.size()) value = argument.substr(after + 1);
    value.Trim();
    if (value.empty()) value = IndexText(index);
  } else {
    name = argument.substr(after);
    value = IndexText(index);
  }
  Store(L"SLASH_" + name, value);
  return true;
}

int CPropertyPairs::ParseArguments(std::span<const CWString> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const CWString& argument = args[i];
    const int index = static_cast<int>(i);
    // An '=' wins over switch parsing, so "/x=1" is stored under the name "/x".
    if (argument.find(L'=') != CWString::npos) {
      ParseNameValue(argument);
      continue;
    }
    bool taken = parseMode != 0 && ParseArgument(argument, L"/", index);
    if (!taken && parseMode >= 3) taken = ParseArgument(argument, L"-", index);
    if (!taken) {
      CWString name;
      // The number is the argument's position in the whole list, name=value items and switches
      // included: in "a=1 b" the b becomes ARG_1.
      name.Format(L"ARG_%d", index);
      Store(name, argument);
    }
  }
  return 0;
}

void CPropertyPairs::ParseNameValue(const CWString& argument) {
  const size_t equals = argument.find(L'=');
  // Only the first '=' splits, so "a=b=c" gives name a and value b=c.
  CWString name = argument.substr(0, equals);
  CWString value = argument.substr(equals + 1);
  name.Trim();
  value.Trim();
  if (stripQuotes != 0 && !value.empty() && value.front() == L'"' && value.back() == L'"') {
    value = value.size() == 1 ? CWString() : CWString(value.substr(1, value.size() - 2));
  }
  Store(name, value);
}

bool CPropertyPairs::ExpandReference(const CWString& name, CWString& value) const {
  for (const Pair& pair : pairs) {
    // Unlike the look-ups, references always match names ignoring case, taking the first pair.
    if (pair.first.CompareNoCase(name.c_str()) == 0) {
      value = pair.second;
      return true;
    }
  }
  return false;
}

size_t CPropertyPairs::FindPair(const CWString& name, bool ignoreCase) const {
  if (name.empty()) return pairs.size();
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (ignoreCase ? pairs[i].first.CompareNoCase(name.c_str()) == 0 : pairs[i].first == name) {
      return i;
    }
  }
  return pairs.size();
}

void CPropertyPairs::Store(const CWString& name, const CWString& value) {
  // uniqueNames decides whether a repeated name replaces its first value or adds a further pair.
  if (uniqueNames != 0) {
    Set(name, value);
  } else {
    Add(name, value);
  }
}
