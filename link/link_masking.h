// Hiding the secrets of launch links and proxy URLs before they reach the log, the console or a
// message.
#pragma once

#include <string_view>

#include "foundation/wide_string.h"

// What a masked option value reads as: 20 asterisks.
inline constexpr std::wstring_view kMaskedSecret = L"********************";
// What a masked link value or protocol part reads as: 8 asterisks.
inline constexpr std::wstring_view kMaskedLinkPart = L"********";

// The text unchanged with `debugVerbose`. Otherwise each occurrence (case-sensitive) of
// "protocol=", "qor_proxy=", "qorlauncher_proxy=" or "qor_suri=" starts a value that runs to
// the next "&" or the end (query items as ParseLaunchUrl reads them are masked first, so an
// earlier value cannot swallow one). A protocol value keeps its "/"-parts 0 and 1
// (and 4 when there are exactly five); every other non-empty part becomes kMaskedLinkPart. A
// URL value whose decoded form has a password: "enc..." becomes "enc{********}", any other has
// the password masked as MaskUrlPassword does ("********" when it cannot be found as written);
// one whose password shows only once its "%XX" escapes are decoded becomes "********".
CWString MaskLinkSecrets(const CWString& text, bool debugVerbose);

// A "qor_proxy=", "qorlauncher_proxy=" or "qor_suri=" value as MaskLinkSecrets shows it.
CWString MaskLinkUrlValue(const CWString& value);
