#pragma once

#include <string>
#include <string_view>

namespace brevaro::json {

// Field key text to its wire key: words split before a capital after a lower-case letter, an
// upper-case run followed by a lower-case letter ends before its last capital, a trailing
// upper-case run is one word, digits stay with the word before; lower-cased, joined by "_".
// userId -> user_id, deviceID -> device_id, friendIDs -> friend_i_ds, myURLValue -> my_url_value.
std::string toSnakeCase(std::string_view key);

// Wire key to the text matched against field keys: leading/trailing "_" kept, a key without an
// inner "_" unchanged, otherwise the first part lower-cased and every later part capitalised.
// user_id -> userId, vitamin_b12 -> vitaminB12, device_id -> deviceId. A field is matched by its
// key text and by what this makes of its written key, so deviceID reads device_id back.
std::string fromSnakeCase(std::string_view key);

} // namespace brevaro::json
