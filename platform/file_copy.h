// Copying, moving and renaming whole files so that a failure part way loses nothing: a copy
// is written beside its target under a passing name and takes the target's name only once
// complete; a move is one rename where the system can, else such a copy and then the delete.
#pragma once

#include <cstdint>
#include <string_view>

namespace tav::platform {

// Whether two names reach the same file (links and other spellings included). False when
// either cannot be looked at.
bool same_file(std::u16string_view a, std::u16string_view b);

// The bytes free to this user on the volume that holds `folder`; false when unknown.
bool free_space(std::u16string_view folder, std::uint64_t& bytes);

// Copies `from` over `to` (replacing it), keeping the last-write time and permissions.
bool copy_file(std::u16string_view from, std::u16string_view to);
// Moves `from` to `to`, replacing `to`.
bool move_file(std::u16string_view from, std::u16string_view to);
// Renames `from` to `to` only when `to` does not exist.
bool rename_file(std::u16string_view from, std::u16string_view to);

}  // namespace tav::platform
