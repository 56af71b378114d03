// An ordered bag of name/value pairs: argument lists and command lines read into named values,
// typed look-ups, and %name% references expanded in a bounded number of passes.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "foundation/wide_string.h"

class CPropertyPairs {
 public:
  using Pair = std::pair<CWString, CWString>;
  using const_iterator = std::vector<Pair>::const_iterator;

  virtual ~CPropertyPairs() = default;

  // ToStringArray, then ParseArguments: 0, or 1627 for a count of 0 or a null array.
  virtual int ParseArgs(int count, const wchar_t* const* args);
  // ParseArguments on the list; 0.
  virtual int ParseArgumentList(std::span<const CWString> args);
  // Splits the text (each blank or tab separates, quotes group, "" inside quotes is a quote;
  // null is one empty argument), then ParseArguments; 0.
  virtual int ParseCommandLine(const wchar_t* commandLine);
  // Stores each "name=value" text up to the first null pointer, the value trimmed; a text
  // without "=" or with an empty name is skipped. 0.
  virtual int ParseStringList(const wchar_t* const* list);

  // The exact name's value read as a decimal int clamped to 32 bits; false, `out` untouched,
  // when HasValue is false. Likewise GetBool (1 above 0 or for the whole value "Y"/"y", else 0)
  // and GetIsZero (1 when the number is 0, a non-number included).
  virtual bool GetInt(const CWString& name, int& out) const;
  virtual bool GetBool(const CWString& name, int& out) const;
  virtual bool GetIsZero(const CWString& name, int& out) const;
  // The first pair of that name (ignoring case / exact) has a non-empty value.
  virtual bool HasValueNoCase(const CWString& name) const;
  virtual bool HasValue(const CWString& name) const;
  // The first pair's value into `out` and its length; 0 and empty when absent.
  virtual int GetValue(const CWString& name, CWString& out, bool ignoreCase = false) const;

  // Appends the other bag's pairs, except that a non-empty name found here replaces that
  // value (with `overwrite`) or is dropped; 1.
  virtual int Merge(const CPropertyPairs& other, bool overwrite, bool ignoreCase);
  // Appends the pair; 1.
  virtual int Add(const CWString& name, const CWString& value);
  // Replaces the first pair of that exact name, else (or for an empty name) appends; 1.
  virtual int Set(const CWString& name, const CWString& value);
  virtual const_iterator Begin() const { return pairs.begin(); }
  virtual const_iterator End() const { return pairs.end(); }
  virtual void Clear() { pairs.clear(); }
  virtual int Count() const { return static_cast<int>(pairs.size()); }

  // Expand repeated while a "%" remains, at most expansionPasses times (0 counts as 1, a
  // negative number expands nothing).
  virtual CWString ExpandAll(const CWString& text) const;
  // One pass: each %name% replaced by its value ("%%" by "%"); unknown references and an
  // unmatched "%" stay; replacements are not scanned again.
  virtual CWString Expand(const CWString& text) const;
  // Copies the texts (null as empty) into `out`: 0, or 1627 for a count of 0 or a null array.
  virtual int ToStringArray(int count, const wchar_t* const* texts,
                            std::vector<CWString>& out) const;
  // Takes an argument holding `prefix` anywhere as a switch SLASH_<name>: true when taken.
  virtual bool ParseArgument(const CWString& argument, const wchar_t* prefix, int index);
  // Stores name=value items, switches (by parseMode) and ARG_<position> values; 0.
  virtual int ParseArguments(std::span<const CWString> args);
  // Stores an argument holding "=" as its trimmed name and value.
  void ParseNameValue(const CWString& argument);

  int uniqueNames = 1;  // parsers Set (one value per name) rather than Add
  int stripQuotes = 0;  // name=value items lose one pair of quotes around the value
  int expansionPasses = 3;
  unsigned parseMode = 1;  // 0 positional only, 1 "/x" switches, 2 "/word", 3 "/word" or "-word"
  std::vector<Pair> pairs;

 protected:
  // The replacement for the reference %name% (name not empty): the first pair whose name
  // equals it ignoring case. False keeps the reference.
  virtual bool ExpandReference(const CWString& name, CWString& value) const;

 private:
  // Index of the first pair of that name; pairs.size() when absent or the name is empty.
  size_t FindPair(const CWString& name, bool ignoreCase) const;
  void Store(const CWString& name, const CWString& value);
};
