#pragma once

#include <array>
#include <string_view>

namespace brevaro::json {

// A field whose wire key the record declares itself instead of deriving it from the field name.
// Writing snake-cases `key` like any other key text; reading compares the converted JSON key
// with `key` as it stands.
struct DeclaredKey
{
    std::string_view field;
    std::string_view key;
};

// The few rules a record may declare beside its plain description. Specialise this template next
// to the record for just the rule it has; the generic codec does everything else.
//
//   template <> struct RecordRules<FriendChallengeRequest> {
//       static constexpr std::array declaredKeys{DeclaredKey{"friendIds", "friend_ids"}};
//   };
//   template <> struct RecordRules<CommunityOverview> {
//       // missing or null on reading: the field keeps its default member value
//       static constexpr std::array defaultedFields{std::string_view{"friends"}};
//   };
//   template <> struct RecordRules<SomeRecord> {
//       // absent optional fields written as JSON null instead of being left out
//       static constexpr std::array nullWhenAbsent{std::string_view{"note"}};
//   };
template <class Record>
struct RecordRules
{
};

} // namespace brevaro::json
