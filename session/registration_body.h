// The user-registration request body and what its reply says. Pure.
#pragma once

#include <cjson/cJSON.h>

#include <string>

#include "foundation/wide_string.h"

// The formatted JSON object with "fullName" and "email", each only when not empty; "{\n}"
// without either; empty when memory runs out.
std::string BuildRegistrationBody(const CWString& fullName, const CWString& email);

// The string members "login", "name" and "email" of a registration reply (any case, the first
// match); members that are missing or not strings stay empty.
struct RegisteredUser {
  CWString login;
  CWString name;
  CWString email;
};

// Reads `reply` into `user`; true when the login holds at least two characters.
bool ReadRegistrationReply(const cJSON* reply, RegisteredUser& user);
