// Owning pointer for parsed cJSON trees.
#pragma once

#include <cjson/cJSON.h>

#include <memory>

struct JsonDelete {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

using JsonPtr = std::unique_ptr<cJSON, JsonDelete>;
